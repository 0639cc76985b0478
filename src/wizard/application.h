// The wizard as the entry reaches it: made for the wizard's run, driven through BFIO's Update
// and Render by the run loop, and taken down at its end.
#ifndef KV_APPLICATION_H
#define KV_APPLICATION_H

class WIZARD;
// Null when there is no memory for it.
WIZARD* CreateApplication();
void DestroyApplication(WIZARD* application);

#endif
