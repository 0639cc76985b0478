// The version this update installs: shown under every heading of the wizard, recorded at the
// end of a run, and bound into a package's signature.
#ifndef KV_VERSION_H
#define KV_VERSION_H

#define UPDATE_VERSION "Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)"

#endif
