/*
 * Follows XML markup one character at a time through a small state machine, counting open elements
 * and remembering the deepest count. Everything it needs is kept in members, so the text may be
 * cut anywhere between two calls of feed(). xml_nesting_within() drives it over a file in 64 KB
 * chunks and stops reading once the limit is passed.
 */
#include "XmlNesting.h"

#include <cstdio>
#include <vector>

void XmlNestingScan::feed(const char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        take(bytes[i]);
}

void XmlNestingScan::openElement()
{
    ++depth;
    if (depth > deepestDepth)
        deepestDepth = depth;
}

void XmlNestingScan::take(char c)
{
    switch (state) {
    case State::Text:
        if (c == '<')
            state = State::TagStart;
        break;
    case State::TagStart:
        if (c == '/') {
            state = State::EndTag;
        } else if (c == '?') {
            state = State::Declaration;
        } else if (c == '!') {
            lookahead.clear();
            state = State::Special;
        } else {
            // The first character of the name already counts the element, before it is known
            // whether the tag closes itself: "<a/>" goes to depth 1 and back to 0, leaving a
            // deepest of 1.
            openElement();
            state = c == '>' ? State::Text : State::Tag;
        }
        break;
    case State::Tag:
        if (c == '"' || c == '\'') {
            // Remembered because a value ends only at the same kind of quote; a '>' or the other
            // quote inside it is plain text.
            quote = c;
            state = State::TagQuote;
        } else if (c == '>') {
            if (previous == '/')
                --depth; // an empty element closes itself
            state = State::Text;
        }
        break;
    case State::TagQuote:
        if (c == quote)
            state = State::Tag;
        break;
    case State::EndTag:
        if (c == '>') {
            // An end tag without an open element must not make the depth negative.
            if (depth > 0)
                --depth;
            state = State::Text;
        }
        break;
    case State::Declaration:
        if (c == '>' && previous == '?')
            state = State::Text;
        break;
    case State::Special:
        // "<!--" opens a comment, "<![CDATA[" a section; anything else ("<!DOCTYPE") ends at '>'.
        lookahead += c;
        // The two dashes that open a comment do not count towards closing it.
        dashes = 0;
        // Seven characters is the length of "[CDATA[", so by then both openings are ruled out and
        // lookahead stops growing.
        if (lookahead == "--")
            state = State::Comment;
        else if (lookahead == "[CDATA[")
            state = State::Cdata;
        else if (c == '>')
            state = State::Text;
        else if (lookahead.size() >= 7)
            state = State::Bang;
        break;
    case State::Bang:
        if (c == '>')
            state = State::Text;
        break;
    case State::Comment:
    case State::Cdata: {
        const char closer = state == State::Comment ? '-' : ']';
        // Two or more, so that "]]]>" closes a section as well: the count is 3 when '>' arrives.
        if (c == '>' && dashes >= 2)
            state = State::Text;
        dashes = c == closer ? dashes + 1 : 0;
        break;
    }
    }
    // Set last, so the tests above see the character before c, even across two pieces.
    previous = c;
}

bool xml_nesting_within(const std::string& path, int limit, std::string& reason)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = "cannot open the file";
        return false;
    }
    XmlNestingScan scan;
    std::vector<char> chunk(size_t(1) << 16);
    size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0 && scan.deepest() <= limit)
        scan.feed(chunk.data(), got);
    std::fclose(file);
    if (scan.deepest() > limit) {
        reason = "its elements nest deeper than " + std::to_string(limit) + " levels";
        return false;
    }
    return true;
}
