/*
 * Cuts scene text into tokens in a single forward pass over a buffer that it does not own or copy,
 * so the text must outlive the lexer. Each call to next skips blanks and comments, records the
 * line, and then picks a reading routine from the first character. The flag m_line_start links the
 * skipping to the token choice: it marks tokens that open a line, and it is what lets the word
 * "icon" claim the whole line. Numbers are only delimited here; their conversion is left to the
 * reader.
 */
#include "language/tvk_scene_lexer.h"

#include <cstring>

namespace
{

bool is_ident_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_ident_char(char c)
{
    return is_ident_start(c) || (c >= '0' && c <= '9') || c == '.';
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool starts_with_word(const char* p, size_t n, const char* word)
{
    // The remaining length is compared first because the text need not end with a zero. The test
    // after the word keeps "icons" or "icon.x" from matching "icon".
    size_t len = std::strlen(word);
    if (n < len || std::strncmp(p, word, len) != 0)
        return false;
    return n == len || !is_ident_char(p[len]);
}

} // namespace

tvkScene_lexer::tvkScene_lexer(const char* text, size_t size) : m_text(text), m_size(size)
{
    // Editors on some systems start UTF-8 files with a byte-order mark.
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        m_pos = 3;
}

void tvkScene_lexer::skip_blanks_and_comments()
{
    while (m_pos < m_size) {
        char c = m_text[m_pos];
        if (c == '\n') {
            ++m_line;
            ++m_pos;
            m_line_start = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++m_pos;
        } else if (c == '/' && peek(1) == '/') {
            // Stops in front of the line break, so the loop's first branch counts it and sets
            // m_line_start.
            while (m_pos < m_size && m_text[m_pos] != '\n')
                ++m_pos;
        } else {
            return;
        }
    }
}

bool tvkScene_lexer::at_icon_line() const
{
    return m_line_start && starts_with_word(m_text + m_pos, m_size - m_pos, "icon");
}

bool tvkScene_lexer::starts_number() const
{
    char c = peek();
    size_t ahead = 0;
    if (c == '-' || c == '+') {
        ahead = 1;
        c = peek(1);
    }
    if (is_digit(c))
        return true;
    // `ahead` steps over a sign: for "-.5" the character at offset 1 is '.', and the digit is
    // looked for at offset 2.
    if (c == '.' && is_digit(peek(ahead + 1)))
        return true;
    // Signed nan/inf; bare nan/inf are identifiers that the reader accepts as numbers.
    if (ahead == 1 && (c == 'n' || c == 'i' || c == 'N' || c == 'I')) {
        const char* p = m_text + m_pos + 1;
        size_t n = m_size - m_pos - 1;
        return starts_with_word(p, n, "nan") || starts_with_word(p, n, "inf") ||
               starts_with_word(p, n, "infinity") || starts_with_word(p, n, "NAN") ||
               starts_with_word(p, n, "INF");
    }
    return false;
}

bool tvkScene_lexer::next(tvkToken& out)
{
    skip_blanks_and_comments();
    out.text.clear();
    out.integer = false;
    out.line = m_line;
    out.first_on_line = m_line_start;
    if (m_pos >= m_size) {
        // The position does not move at the end, so further calls keep giving an end token.
        out.kind = tvkToken_kind::end;
        return true;
    }
    // Has to run before m_line_start is cleared, since at_icon_line depends on it.
    if (at_icon_line()) {
        read_icon_line(out);
        return true;
    }
    m_line_start = false;
    char c = m_text[m_pos];
    switch (c) {
    case '{':
        ++m_pos;
        out.kind = tvkToken_kind::lbrace;
        return true;
    case '}':
        ++m_pos;
        out.kind = tvkToken_kind::rbrace;
        return true;
    case '[':
        ++m_pos;
        out.kind = tvkToken_kind::lbracket;
        return true;
    case ']':
        ++m_pos;
        out.kind = tvkToken_kind::rbracket;
        return true;
    case '"':
        return read_string(out);
    default:
        break;
    }
    if (c == '#' && starts_with_word(m_text + m_pos + 1, m_size - m_pos - 1, "define")) {
        // Seven characters: the '#' and the six letters of "define".
        m_pos += 7;
        out.kind = tvkToken_kind::define;
        return true;
    }
    if (starts_number()) {
        read_number(out);
        return true;
    }
    if (is_ident_start(c)) {
        read_word(out);
        return true;
    }
    // The character is consumed even though it is an error; otherwise the next call would meet it
    // again and the caller could not get past it.
    ++m_pos;
    out.kind = tvkToken_kind::bad;
    out.text.assign(1, c);
    m_error = "unexpected character";
    return false;
}

void tvkScene_lexer::read_icon_line(tvkToken& out)
{
    size_t start = m_pos;
    while (m_pos < m_size && m_text[m_pos] != '\n')
        ++m_pos;
    size_t end = m_pos;
    // Drops the carriage return of a "\r\n" line end, which is not part of the icon text.
    if (end > start && m_text[end - 1] == '\r')
        --end;
    out.kind = tvkToken_kind::icon;
    out.text.assign(m_text + start, end - start);
}

void tvkScene_lexer::read_word(tvkToken& out)
{
    size_t start = m_pos;
    while (m_pos < m_size && is_ident_char(m_text[m_pos]))
        ++m_pos;
    out.kind = tvkToken_kind::ident;
    out.text.assign(m_text + start, m_pos - start);
}

void tvkScene_lexer::read_number(tvkToken& out)
{
    // Take the longest run of characters that can belong to a C number; the reader
    // converts it with strtod/strtoll and rejects what does not convert whole.
    size_t start = m_pos;
    if (peek() == '-' || peek() == '+')
        ++m_pos;
    // Decided up front because 'e' is a digit in hex but an exponent in decimal.
    bool hex = peek() == '0' && (peek(1) == 'x' || peek(1) == 'X');
    bool integer = true;
    if (hex)
        m_pos += 2;
    while (m_pos < m_size) {
        char c = m_text[m_pos];
        // A sign belongs to the number only right after an exponent letter: "1e-5" is one token,
        // while "1-2" gives "1" and "-2".
        bool exponent_sign = (c == '-' || c == '+') && !hex && m_pos > start &&
                             (m_text[m_pos - 1] == 'e' || m_text[m_pos - 1] == 'E');
        if (is_digit(c) || (hex && tvk_hex_digit_value(c) >= 0)) {
            ++m_pos;
        } else if (!hex && (c == '.' || c == 'e' || c == 'E' || exponent_sign)) {
            integer = false;
            // Letters are swallowed too, so "12abc" becomes one number token that fails
            // conversion, not a number followed by a word.
            ++m_pos;
        } else if (!hex && is_ident_start(c)) { // nan, inf, infinity
            integer = false;
            ++m_pos;
        } else {
            break;
        }
    }
    out.kind = tvkToken_kind::number;
    out.integer = integer;
    out.text.assign(m_text + start, m_pos - start);
}

bool tvkScene_lexer::read_string(tvkToken& out)
{
    ++m_pos; // opening quote
    out.kind = tvkToken_kind::string;
    while (m_pos < m_size) {
        char c = m_text[m_pos++];
        if (c == '"')
            return true;
        // m_line_start stays false here, so a token after the closing quote does not count as
        // first on its line.
        if (c == '\n')
            ++m_line; // strings may span lines; keep the count right
        if (c != '\\') {
            out.text.push_back(c);
            continue;
        }
        // A backslash as the very last character falls through to the unterminated string error.
        if (m_pos >= m_size)
            break;
        char e = m_text[m_pos++];
        switch (e) {
        case '\\':
            out.text.push_back('\\');
            break;
        case '"':
            out.text.push_back('"');
            break;
        case 'n':
            out.text.push_back('\n');
            break;
        case 't':
            out.text.push_back('\t');
            break;
        case 'r':
            out.text.push_back('\r');
            break;
        case 'x': {
            // Exactly two digits are needed: "\x41" gives 'A', and a third digit is ordinary text.
            // Past the end, peek returns a zero character, which is no hex digit.
            int hi = tvk_hex_digit_value(peek());
            int lo = tvk_hex_digit_value(peek(1));
            if (hi < 0 || lo < 0) {
                out.kind = tvkToken_kind::bad;
                m_error = "bad \\x escape in string";
                return false;
            }
            m_pos += 2;
            out.text.push_back(static_cast<char>(hi * 16 + lo));
            break;
        }
        default:
            out.kind = tvkToken_kind::bad;
            m_error = "unknown escape in string";
            return false;
        }
    }
    out.kind = tvkToken_kind::bad;
    m_error = "unterminated string";
    return false;
}
