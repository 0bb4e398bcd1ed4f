// Tokens of the scene language. The lexer works on text held in memory; it never
// allocates more than the text it was given (strings are decoded into one reused buffer).
#pragma once
#include <cstddef>
#include <string>

enum class tvkToken_kind {
    end,      // end of input
    lbrace,   // {
    rbrace,   // }
    lbracket, // [
    rbracket, // ]
    number,   // C integer (incl. 0x...) or C float (incl. nan, inf)
    string,   // "..." with escapes decoded
    ident,    // [A-Za-z_][A-Za-z0-9_.]*
    define,   // #define
    icon,     // a line whose first word is "icon": text holds the whole line
    bad       // a character that starts no token; text holds it
};

// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int tvk_hex_digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct tvkToken {
    tvkToken_kind kind = tvkToken_kind::end;
    std::string text;     // decoded string, identifier, number spelling, icon line
    int line = 0;         // 1-based line of the token's first character
    bool integer = false; // number tokens: written as an integer literal
    bool first_on_line = false;
};

class tvkScene_lexer
{
  public:
    tvkScene_lexer(const char* text, size_t size);

    // Reads the next token into `out`. Returns false on a lexical error (unterminated
    // string or bad escape); `out` then holds a bad token and the error message.
    bool next(tvkToken& out);
    // Bytes consumed so far (used to poll the stop request every 64 KiB).
    size_t position() const { return m_pos; }
    int line() const { return m_line; }
    const std::string& error() const { return m_error; }

  private:
    void skip_blanks_and_comments();
    bool read_string(tvkToken& out);
    void read_number(tvkToken& out);
    void read_word(tvkToken& out);
    void read_icon_line(tvkToken& out);
    bool at_icon_line() const;
    bool starts_number() const;
    char peek(size_t ahead = 0) const { return m_pos + ahead < m_size ? m_text[m_pos + ahead] : '\0'; }

    const char* m_text;
    size_t m_size;
    size_t m_pos = 0;
    int m_line = 1;
    bool m_line_start = true; // nothing but blanks since the last line break
    std::string m_error;
};
