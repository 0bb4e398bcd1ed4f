// How deep the elements of an XML file nest, found by a scan that keeps no more than a few
// bytes of state, so a file nested too deep for a recursive reader is refused before that reader
// takes it.
#pragma once
#include <cstddef>
#include <string>

// Whether no element of the file at path lies deeper than limit (the root element is at depth 1).
// False with reason set when an element does, or when the file cannot be read.
bool xml_nesting_within(const std::string& path, int limit, std::string& reason);

// The same scan over text in memory, fed in pieces.
class XmlNestingScan
{
  public:
    // Takes the next bytes of the file.
    void feed(const char* bytes, size_t size);
    int deepest() const { return deepestDepth; }

  private:
    enum class State { Text, TagStart, Tag, TagQuote, EndTag, Special, Bang, Comment, Cdata, Declaration };
    void take(char c);
    void openElement();

    State state = State::Text;
    int depth = 0;
    int deepestDepth = 0;
    char quote = 0;
    char previous = 0;
    std::string lookahead; // the first bytes after "<!", to tell a comment or a CDATA section
    int dashes = 0;        // "--" or "]]" seen before a ">"
};
