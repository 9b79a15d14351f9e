/*
 * Serialises a registered dialog template into the binary layout the system's dialog functions
 * read. The writer collects 16-bit words in order; the builder emits the header, a font block if
 * the style asks for one, and a record per control; Take packs the words into DWORDs. The fields
 * carry no labels, so one written out of order shifts the meaning of those after it.
 */
#include "platform/win32/DialogTemplateEx.h"

#include <cwchar>

namespace win32_backend {

namespace {

// Writes WORDs into a buffer kept as DWORDs, so that the whole is DWORD-aligned.
class TemplateWriter {
public:
    void Word(WORD value) { m_words.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Short(short value) { Word(static_cast<WORD>(value)); }
    void Text(const wchar_t* text) {
        for (const wchar_t* c = text != nullptr ? text : L""; *c != 0; ++c) {
            Word(static_cast<WORD>(*c));
        }
        Word(0);
    }
    // "#123" names a resource by number, as resource scripts do.
    void TextOrOrdinal(const wchar_t* text) {
        if (text != nullptr && text[0] == L'#' && text[1] != 0) {
            // "#101" becomes the two words 0xFFFF and 101, with no closing NUL; a lone "#" is
            // written as text.
            Word(0xFFFF);
            Word(static_cast<WORD>(std::wcstoul(text + 1, nullptr, 10)));
        } else {
            Text(text);
        }
    }
    void AlignDword() {
        if (m_words.size() % 2 != 0) {
            Word(0);
        }
    }
    std::vector<DWORD> Take() {
        AlignDword();
        std::vector<DWORD> out(m_words.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            // The earlier word is the low half, which keeps the order in little-endian memory: 1
            // then 0xFFFF gives 0xFFFF0001.
            out[i] = m_words[2 * i] | static_cast<DWORD>(m_words[2 * i + 1]) << 16;
        }
        return out;
    }

private:
    std::vector<WORD> m_words;
};

} // namespace

std::vector<DWORD> BuildDialogTemplateEx(const DialogTemplate& t, ClassSubstitute substitute) {
    TemplateWriter w;
    w.Word(1);      // dlgVer
    w.Word(0xFFFF); // signature of the extended template
    w.Dword(0);     // helpID
    w.Dword(t.exStyle);
    w.Dword(t.style);
    w.Word(static_cast<WORD>(t.itemCount));
    w.Short(t.x);
    w.Short(t.y);
    w.Short(t.cx);
    w.Short(t.cy);
    w.Word(0); // no menu
    w.Word(0); // the dialog class
    w.Text(t.caption);
    if ((t.style & (DS_SETFONT | DS_FIXEDSYS)) != 0) {
        w.Word(t.pointSize);
        w.Word(FW_NORMAL);
        w.Word(DEFAULT_CHARSET << 8); // italic 0, then the character set
        w.Text(t.fontName != nullptr ? t.fontName : L"MS Shell Dlg");
    }
    for (int i = 0; i < t.itemCount; ++i) {
        const DialogItemTemplate& item = t.items[i];
        // Each record must begin on a DWORD boundary, and the strings before it may have ended on
        // an odd word.
        w.AlignDword();
        w.Dword(0); // helpID
        w.Dword(item.exStyle);
        w.Dword(item.style);
        w.Short(item.x);
        w.Short(item.y);
        w.Short(item.cx);
        w.Short(item.cy);
        w.Dword(static_cast<DWORD>(item.id));
        const wchar_t* own = substitute != nullptr ? substitute(t, item) : nullptr;
        w.Text(own != nullptr ? own : item.windowClass);
        w.TextOrOrdinal(item.text);
        w.Word(0); // no creation data
    }
    return w.Take();
}

} // namespace win32_backend
