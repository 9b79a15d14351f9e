/*
 * Wraps one compiled pattern of the system's engine as a handle that the object owns and closes.
 * Compile or Clone makes the handle, Find runs it over a text, and Group then reads positions from
 * the match Find left in it, so another Find replaces what Group sees. A status above 0 is a
 * failure; ICU's warnings are negative and pass.
 */
#include "platform/RegularExpression.h"

#include "platform/detail/RegexEngine.h"

#include <utility>

namespace {

// The engine's steps a match may take on one line before it gives up: in the order of a tenth
// of a second.
constexpr std::int32_t kTimeLimit = 100;

// Null when the system has no engine. Code that already holds a handle does not test for that, as
// only an engine can have made it.
const detail::RegexEngine* Engine() {
    CString why;
    return detail::SystemRegexEngine(why);
}

} // namespace

CRegularExpression::CRegularExpression() = default;

CRegularExpression::~CRegularExpression() {
    if (m_handle != nullptr) {
        Engine()->close(m_handle);
    }
}

CRegularExpression::CRegularExpression(CRegularExpression&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)) {}

CRegularExpression& CRegularExpression::operator=(CRegularExpression&& other) noexcept {
    // The old handle goes to other, whose destructor closes it; assigning an object to itself
    // changes nothing.
    std::swap(m_handle, other.m_handle);
    return *this;
}

CString CRegularExpression::Unavailable() {
    CString why;
    detail::SystemRegexEngine(why);
    return why;
}

bool CRegularExpression::Compile(const CString& pattern, bool matchCase, CString& error,
                                 int& offset) {
    error.Empty();
    offset = -1;
    const detail::RegexEngine* engine = Engine();
    if (engine == nullptr) {
        error = Unavailable();
        return false;
    }
    // The old pattern goes first, so a Compile that fails from here on leaves the object without
    // one.
    if (m_handle != nullptr) {
        engine->close(m_handle);
        m_handle = nullptr;
    }
    detail::RegexParseError parse{};
    detail::RegexStatus status = 0;
    void* handle = engine->open(pattern.GetString(), pattern.GetLength(),
                                matchCase ? 0 : detail::kRegexCaseInsensitive, &parse, &status);
    if (status > 0) {
        if (handle != nullptr) {
            engine->close(handle);
        }
        error = CString(engine->errorName(status));
        offset = parse.offset;
        return false;
    }
    status = 0;
    engine->setTimeLimit(handle, kTimeLimit, &status);
    if (status > 0) {
        engine->close(handle);
        error = CString(engine->errorName(status));
        return false;
    }
    m_handle = handle;
    return true;
}

CRegularExpression CRegularExpression::Clone() const {
    CRegularExpression copy;
    if (m_handle != nullptr) {
        detail::RegexStatus status = 0;
        copy.m_handle = Engine()->clone(m_handle, &status);
        // A copy has the pattern, not the matcher's settings: its time limit is set again.
        if (status <= 0 && copy.m_handle != nullptr) {
            status = 0;
            Engine()->setTimeLimit(copy.m_handle, kTimeLimit, &status);
        }
        // A copy that could not be given its time limit is dropped, and the caller gets an object
        // that is not compiled.
        if (status > 0 && copy.m_handle != nullptr) {
            Engine()->close(copy.m_handle);
            copy.m_handle = nullptr;
        }
    }
    return copy;
}

CRegularExpression::Result CRegularExpression::Find(std::basic_string_view<TCHAR> text,
                                                    std::size_t from, std::size_t& start,
                                                    std::size_t& end) {
    if (m_handle == nullptr || from > text.size()) {
        return Result::NotFound;
    }
    const detail::RegexEngine* engine = Engine();
    detail::RegexStatus status = 0;
    // A text of no characters still needs an address the engine takes.
    static const TCHAR kEmpty[1] = {0};
    // ICU keeps a pointer to the characters and does not copy them, so kEmpty has to outlive this
    // call.
    engine->setText(m_handle, text.empty() ? kEmpty : text.data(),
                    static_cast<std::int32_t>(text.size()), &status);
    status = 0;
    // The engine has the whole text and starts at from, so a lookbehind still sees what comes
    // before and positions count from the text's start.
    const bool found = engine->find(m_handle, static_cast<std::int32_t>(from), &status) != 0;
    if (status == detail::kRegexTimeOut || status == detail::kRegexStackOverflow) {
        return Result::TimedOut;
    }
    if (!found || status > 0) {
        return Result::NotFound;
    }
    status = 0;
    start = static_cast<std::size_t>(engine->start(m_handle, 0, &status));
    status = 0;
    end = static_cast<std::size_t>(engine->end(m_handle, 0, &status));
    return Result::Found;
}

bool CRegularExpression::Group(int n, std::size_t& start, std::size_t& end) {
    if (m_handle == nullptr) {
        return false;
    }
    const detail::RegexEngine* engine = Engine();
    detail::RegexStatus status = 0;
    const std::int32_t from = engine->start(m_handle, n, &status);
    // With (a)|(b) on "b", group 1 starts at -1 and gives false, while group 2 gives 0 and 1.
    // Group 0 is the whole match.
    if (status > 0 || from < 0) {
        return false;
    }
    const std::int32_t to = engine->end(m_handle, n, &status);
    if (status > 0 || to < from) {
        return false;
    }
    start = static_cast<std::size_t>(from);
    end = static_cast<std::size_t>(to);
    return true;
}
