// The message catalogue: the exact single-byte texts in the seven languages, the entries
// that read the same, the buttons a text names, and the language flags.
#include "wizard/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// These fix the table's size at compile time. The loops below run to LANGUAGE_COUNT and
// MESSAGE_COUNT, and the version text lists seven language codes, so a change to either count
// breaks the build here first.
static_assert(LANGUAGE_COUNT == 7, "seven languages");
static_assert(MESSAGE_COUNT == 25, "twenty-five messages");

// The Windows-1252 bytes of a text written in UTF-8, for texts whose characters all lie
// below 0x100 (where Windows-1252 and Unicode agree for every letter the catalogue uses).
std::string Cp1252(const char* utf8)
{
    std::string out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    // ASCII bytes are copied as they are. A lead byte of 0xC2 or 0xC3 is folded with its follower
    // into one code point, which fits a byte. Example: "é" is C3 A9, giving (0x03 << 6) | 0x29 =
    // 0xE9. The no-break space C2 A0 gives (0x02 << 6) | 0x20 = 0xA0.
    while (*s) {
        if (*s < 0x80) {
            out += static_cast<char>(*s++);
        } else {
            // Two-byte sequences only: 110xxxxx 10xxxxxx.
            unsigned code = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
            // The cast keeps the low eight bits, which for these inputs is the whole code point.
            out += static_cast<char>(code);
            s += 2;
        }
    }
    return out;
}

TEST(CatalogueTest, TextsAreTheirSingleByteSpellings)
{
    struct CASE {
        int message;
        int language;
        const char* bytes;
    };
    // The expected texts are the exact bytes. An escape is split from the letters after it, as in
    // "\xE7" "ais", because a hex escape would otherwise swallow any following hex digits such as
    // 'a'.
    const CASE cases[] = {
        {TXT_NEXT, LANGUAGE_SWEDISH, "N\xE4sta >"},
        {TXT_BACK, LANGUAGE_PORTUGUESE, "< Atr\xE1s"},
        {TXT_BACK, LANGUAGE_SWEDISH, "< Bak\xE5t"},
        {TXT_YES, LANGUAGE_SPANISH, "S\xED"},
        {TXT_YES, LANGUAGE_ITALIAN, "S\xEC"},
        {TXT_NO, LANGUAGE_PORTUGUESE, "N\xE3o"},
        {TXT_EXIT, LANGUAGE_FRENCH, "Quitter"},
        {TXT_LANGUAGE, LANGUAGE_ENGLISH, "Install in English"},
        {TXT_LANGUAGE, LANGUAGE_SPANISH, "Instalar en Espa\xF1ol"},
        {TXT_LANGUAGE, LANGUAGE_FRENCH, "Installation en Fran\xE7" "ais"},
        {TXT_LANGUAGE, LANGUAGE_PORTUGUESE, "Instala\xE7\xE3o em Portugu\xEAs"},
        {TXT_LANGUAGE, LANGUAGE_SWEDISH, "0Installera p\xE5 svenska"},
        {TXT_TITLE, LANGUAGE_ENGLISH, "Kickvale 99/00 Update"},
        {TXT_TITLE, LANGUAGE_SPANISH, "Actualizaci\xF3n Kickvale 99/00"},
        {TXT_TITLE, LANGUAGE_PORTUGUESE, "Kickvale 99/00 - Actualiza\xE7\xE3o"},
        {TXT_INSTALL_CORRUPT, LANGUAGE_SPANISH, "La instalaci\xF3n del KV99/00 est\xE1 da\xF1" "ada"},
        {TXT_CURRENT_VERSION, LANGUAGE_NORWEGIAN, "N\xE5v\xE6rende versjon:"},
        {TXT_CURRENT_VERSION, LANGUAGE_FRENCH, "Version actuellement install\xE9" "e:"},
        {TXT_CLICK_CONTINUE, LANGUAGE_SWEDISH, "Klicka p\xE5 'N\xE4sta' f\xF6r att forts\xE4tta"},
        {TXT_UPDATING, LANGUAGE_FRENCH, "Mise \xE0 jour..."},
        {TXT_COMPLETED, LANGUAGE_ITALIAN, "Aggiornamento completato"},
        {TXT_SOURCE_MISSING, LANGUAGE_SWEDISH, "Kan ej hitta k\xE4llfil"},
        {TXT_UPDATE_CORRUPT, LANGUAGE_ITALIAN, "Il file di aggiornamento \xE8 alterato"},
        {TXT_INCOMPATIBLE, LANGUAGE_ENGLISH,
         "This update is not compatible with your existing KV99/00 installation. Please download the full update "
         "instead."},
        {TXT_QUICKSTART_DELETE, LANGUAGE_SPANISH, "\xBF" "Borrar los ficheros de partidas rapidas (recomendado)?"},
        {TXT_QUICKSTART_DELETE, LANGUAGE_ENGLISH, "Delete the quick start files (recommended) ?"},
    };
    // Comparing as std::string means a mismatch prints both texts, not two pointers.
    for (const CASE& c : cases)
        EXPECT_EQ(std::string(Message(c.message, c.language)), std::string(c.bytes))
            << "message " << c.message << " language " << c.language;

    // One byte per character: "Nästa >" is seven bytes with 0xE4 second.
    const char* next = Message(TXT_NEXT, LANGUAGE_SWEDISH);
    // Seven bytes shows that the accented letter takes one byte, where a UTF-8 spelling would make
    // the text eight.
    EXPECT_EQ(strlen(next), 7u);
    EXPECT_EQ(static_cast<unsigned char>(next[1]), 0xE4);
    // The Swedish language entry starts with the character '0', as the table above expects. It is
    // checked here again on its own.
    EXPECT_EQ(Message(TXT_LANGUAGE, LANGUAGE_SWEDISH)[0], '0');
}

TEST(CatalogueTest, AccentedTextsMatchTheirWrittenForm)
{
    // Accents first, in the middle, doubled and last.
    struct CASE {
        int message;
        int language;
        const char* utf8;
    };
    const CASE cases[] = {
        {TXT_REINSTALL, LANGUAGE_FRENCH, u8"Réinstallez le CD de KV99/00 et réessayez"},
        {TXT_REINSTALL, LANGUAGE_NORWEGIAN, u8"Innstaller KV99/00 på nytt fra CD og prøv igjen"},
        {TXT_REINSTALL, LANGUAGE_SWEDISH, u8"Ominstallera KV99/00 från CD:n och försök igen"},
        {TXT_QUICKSTART_DELETE, LANGUAGE_SPANISH, u8"¿Borrar los ficheros de partidas rapidas (recomendado)?"},
        {TXT_QUICKSTART_DELETE, LANGUAGE_PORTUGUESE, u8"Apagar os ficheiros de inícios rápidos (recomendável) ?"},
        {TXT_NOT_FOUND, LANGUAGE_PORTUGUESE, u8"Incapaz de encontrar instalação do KV99/00"},
        {TXT_UPDATE_CORRUPT, LANGUAGE_SPANISH, u8"El archivo de actualización está dañado"},
        {TXT_CLICK_UPDATE, LANGUAGE_FRENCH, u8"Cliquez sur 'Suite' pour mettre à jour"},
        {TXT_INCOMPATIBLE, LANGUAGE_PORTUGUESE,
         u8"Esta actualização não é compatível com a sua presente instalação do KV99/00. Por favor faça o "
         u8"'download' da actualização total."},
        {TXT_INCOMPATIBLE, LANGUAGE_FRENCH,
         u8"Cette mise à jour n'est pas compatible avec la version de KV99/00 installée sur votre ordinateur. "
         u8"Veuillez télécharger la mise à jour complète."},
        {TXT_QUICKSTART_OLD, LANGUAGE_SWEDISH,
         u8"Dina snabbstartfiler från originalinstallationen är gamla. De kommer fortfarande att fungera, men "
         u8"innehåller ej den senaste uppdateringarna."},
        {TXT_WRITE_FAILED, LANGUAGE_FRENCH,
         u8"Les fichiers du jeu n'ont pas pu être remplacés. Si Kickvale 99/00 est ouvert, fermez-le. Cliquez "
         u8"ensuite sur <\u00A0Retour, vérifiez le dossier et cliquez deux fois sur Suite\u00A0> pour réessayer."},
        {TXT_WRITE_FAILED, LANGUAGE_SWEDISH,
         u8"Spelets filer kunde inte ersättas. Om Kickvale 99/00 är igång, avsluta det. Klicka sedan på <\u00A0Bakåt, "
         u8"kontrollera mappen och klicka två gånger på Nästa\u00A0> för att försöka igen."},
        {TXT_LOCATION_PROMPT, LANGUAGE_PORTUGUESE,
         u8"Escreva a pasta onde o Kickvale 99/00 está instalado ou corrija a de baixo."},
        {TXT_NO, LANGUAGE_PORTUGUESE, u8"Não"},
        {TXT_YES, LANGUAGE_SPANISH, u8"Sí"},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(std::string(Message(c.message, c.language)), Cp1252(c.utf8))
            << "message " << c.message << " language " << c.language;
}

TEST(CatalogueTest, SharedEntriesReadTheSame)
{
    struct CASE {
        int messageA, languageA, messageB, languageB;
        const char* text;
    };
    // Each case names two entries, either one message in two languages or two messages in one
    // language. Both must equal the same text.
    const CASE cases[] = {
        {TXT_FINISH, LANGUAGE_SPANISH, TXT_FINISH, LANGUAGE_PORTUGUESE, "Terminar"},
        {TXT_FINISH, LANGUAGE_NORWEGIAN, TXT_EXIT, LANGUAGE_NORWEGIAN, "Avslutt"},
        {TXT_FINISH, LANGUAGE_SWEDISH, TXT_EXIT, LANGUAGE_SWEDISH, "Avsluta"},
        {TXT_YES, LANGUAGE_NORWEGIAN, TXT_YES, LANGUAGE_SWEDISH, "Ja"},
        {TXT_NO, LANGUAGE_ENGLISH, TXT_NO, LANGUAGE_SPANISH, "No"},
        {TXT_NO, LANGUAGE_ENGLISH, TXT_NO, LANGUAGE_ITALIAN, "No"},
        {TXT_UPDATING, LANGUAGE_SPANISH, TXT_UPDATING, LANGUAGE_PORTUGUESE, "Actualizando..."},
    };
    for (const CASE& c : cases) {
        EXPECT_STREQ(Message(c.messageA, c.languageA), c.text) << c.text;
        EXPECT_STREQ(Message(c.messageB, c.languageB), c.text) << c.text;
    }
}

TEST(CatalogueTest, EveryEntryExistsAndIsWrittenInSingleBytes)
{
    // Every message from 0 to 24 in every language from 0 to 6 is visited. SCOPED_TRACE tags any
    // failure with the pair that caused it.
    for (int m = 0; m < MESSAGE_COUNT; ++m) {
        for (int l = 0; l < LANGUAGE_COUNT; ++l) {
            SCOPED_TRACE("message " + std::to_string(m) + " language " + std::to_string(l));
            const char* text = Message(m, l);
            ASSERT_NE(text, nullptr);
            EXPECT_NE(text[0], '\0') << "empty";
            // Windows-1252 letters where Latin-1 has them: no byte from 0x80 to 0x9F, and no
            // UTF-8 pair (a lead byte 0xC2 or 0xC3, then one from 0x80 to 0xBF) left by an editor.
            const std::string bytes = text;
            for (size_t i = 0; i < bytes.size(); ++i) {
                const unsigned char b = static_cast<unsigned char>(bytes[i]);
                // At the last byte, next is 0, which is below 0x80. A lead byte standing at the
                // very end therefore passes the pair check.
                const unsigned char next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
                EXPECT_FALSE(b >= 0x80 && b <= 0x9F) << "byte " << i << " of \"" << bytes << "\"";
                EXPECT_FALSE((b == 0xC2 || b == 0xC3) && next >= 0x80 && next <= 0xBF)
                    << "UTF-8 at byte " << i << " of \"" << bytes << "\"";
            }
        }
    }
}

TEST(CatalogueTest, WriteFailedTextsNameTheButtonsAsLabelled)
{
    // The way to try again (or to put the files back): back to the location, then on; each
    // button named exactly as it reads in that language, its space a no-break space (0xA0) so
    // the name is never torn.
    for (int message : {TXT_WRITE_FAILED, TXT_NOT_RESTORED})
    for (int l = 0; l < LANGUAGE_COUNT; ++l) {
        SCOPED_TRACE("message " + std::to_string(message) + " language " + std::to_string(l));
        std::string text = Message(message, l);
        // The button labels are looked up as plain text with ordinary spaces ("< Atr\xE1s" above
        // has one after '<'). The message's no-break spaces are turned into spaces first so the
        // labels can be found.
        for (char& c : text)
            if (c == '\xA0') c = ' ';
        const std::string back = Message(TXT_BACK, l), next = Message(TXT_NEXT, l);
        const size_t backAt = text.find(back), nextAt = text.find(next);
        EXPECT_NE(backAt, std::string::npos) << "\"" << back << "\" not in \"" << text << "\"";
        EXPECT_NE(nextAt, std::string::npos) << "\"" << next << "\" not in \"" << text << "\"";
        // find gives the first occurrence. Because npos is the largest size_t, this order check
        // only tells something when both labels were found, which the two checks before it report.
        EXPECT_LT(backAt, nextAt) << "back first, then on";
    }
}

TEST(CatalogueTest, AllLanguagesAreEnabledAndTheVersionIsFixed)
{
    // Each flag must be exactly 1, not just nonzero.
    for (int l = 0; l < LANGUAGE_COUNT; ++l) EXPECT_EQ(LanguageEnabled[l], 1) << l;
    // The version text is compared whole. Its seven language codes match LANGUAGE_COUNT.
    EXPECT_STREQ(UPDATE_VERSION, "Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)");
}

}  // namespace
