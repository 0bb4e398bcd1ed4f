// How deep a model file nests, found before a reader that follows the nesting by recursion takes
// it: XML (COLLADA and the XML inside zipped models), FBX text (scopes in braces) and binary FBX
// (node records inside node records). Each scan keeps a few bytes of state, or one offset per
// open level, never the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The scans that apply to the file, chosen by its content (and, for FBX text, its extension or
// the "fbx" the reader looks for in its first bytes): whether no level lies deeper than limit.
// The XML members of a zip archive (a zipped COLLADA file) are scanned as the readers unpack
// them. False with reason set when a level lies deeper, or when the file cannot be read.
bool model_nesting_within(const std::string& path, int limit, std::string& reason);

// Whether the bytes begin as an XML document does (a byte order mark and white space aside).
bool looks_like_xml(const char* bytes, size_t size);
// Whether the bytes begin as a zip archive does.
bool looks_like_zip(const char* bytes, size_t size);

// The depth of FBX text fed in pieces: scopes open with '{' and close with '}', outside quoted
// strings and ';' comments.
class FbxTextNestingScan
{
  public:
    void feed(const char* bytes, size_t size);
    int deepest() const { return deepestDepth; }

  private:
    enum class State { Text, Quoted, Comment };
    State state = State::Text;
    int depth = 0;
    int deepestDepth = 0;
};

// The depth of the node records of a binary FBX file (the records of the top level are at depth
// 0). The scan stops at the first record that does not fit (the reader refuses such a file by
// itself) and as soon as a level deeper than limit is found.
int fbx_binary_deepest(std::FILE* file, int limit);
