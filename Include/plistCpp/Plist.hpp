// Property-list codec: reads XML and binary ("bplist00") property lists into PlistValue trees
// and writes such trees back. No call keeps state; outputs are replaced only on success.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "plistCpp/PlistDate.hpp"
#include "plistCpp/PlistValue.hpp"

namespace Plist {

// Reads a property list in either form; binary when the bytes start with "bplist00".
// Throws Plist::Error ("Plist: Empty plist data" for no bytes) and leaves out unchanged on
// every failure.
void readPlist(const char* bytes, int64_t length, PlistValue& out);
// Reads the rest of the stream, from its current position to its end.
// Throws "Can't read zero length data" when nothing is left.
void readPlist(std::istream& stream, PlistValue& out);

// Binary image: into a vector (replacing its content), at a stream's position, or as the
// whole content of a file. Nothing is delivered when encoding fails. A file is replaced only
// when the complete image has been written (temporary file beside it, then renamed over it);
// every failure to open, write, close or rename throws Plist::Error.
void writePlistBinary(std::vector<char>& out, const PlistValue& value);
void writePlistBinary(std::ostream& stream, const PlistValue& value);
void writePlistBinary(const char* path, const PlistValue& value);

// XML text (UTF-8, one tab per level), delivered like the binary image.
void writePlistXML(std::vector<char>& out, const PlistValue& value);
void writePlistXML(std::ostream& stream, const PlistValue& value);
void writePlistXML(const char* path, const PlistValue& value);

// Lower layers.
// Encodes value into a value-initialised record: objectBytes gets the whole image.
void writePlistBinary(PlistHelperData& data, const PlistValue& value);
// Appends the declaration, the document type and the plist element to the document.
void writePlistXML(pugi::xml_document& document, const PlistValue& value);
// The value of one element of a plist document (the plist element's first child).
PlistValue parse(pugi::xml_node& node);

// Number of binary objects of a tree: values plus dictionary keys.
int32_t countAny(const PlistValue& value);

// The codec's base64 coder: RFC 4648 alphabet, a line feed after every 72 characters.
void base64Encode(std::string& target, const PlistByteArray& bytes);
// Decodes up to the first padding character; characters outside the alphabet are skipped.
PlistByteArray base64Decode(const char* text);

}  // namespace Plist
