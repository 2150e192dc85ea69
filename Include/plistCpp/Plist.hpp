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

// Number of binary objects of a tree: values plus dictionary keys. countDictionary and
// countArray give those of a container's entries, without the container itself.
int32_t countAny(const PlistValue& value);
int32_t countDictionary(const PlistDictionary& dict);
int32_t countArray(const PlistArray& array);

// Binary records, built back to front: each writer returns the record of its value and puts
// it in front of data.objectBytes; a container first writes its children (last to first,
// for a dictionary its values and then its keys), appending each child's distance from the
// end to objectOffsets and numbering it with refCursor, counting down. Set refCursor to
// countAny(value) - 1 and refWidth to the bytes that number needs before the first call.
// The bytes are those writePlistBinary writes; text that is not valid UTF-8 is refused.
std::vector<char> writeBinary(PlistHelperData& data, const PlistValue& value);
std::vector<char> writeBinaryDictionary(PlistHelperData& data, const PlistDictionary& dict);
std::vector<char> writeBinaryArray(PlistHelperData& data, const PlistArray& array);
std::vector<char> writeBinaryByteArray(PlistHelperData& data, const PlistByteArray& bytes);
// With write false the record only comes back (a length inside another record).
std::vector<char> writeBinaryInteger(PlistHelperData& data, int64_t value, bool write);
std::vector<char> writeBinaryBool(PlistHelperData& data, bool value);
std::vector<char> writeBinaryDate(PlistHelperData& data, const Date& date);
std::vector<char> writeBinaryDouble(PlistHelperData& data, double value);
// With head false the text's bytes alone (the "bplist00" header).
std::vector<char> writeBinaryString(PlistHelperData& data, const std::string& text, bool head);
// The 8 bytes of the double's bit pattern, least significant first when littleEndian.
std::vector<unsigned char> doubleToBytes(double value, bool littleEndian);

// Binary reading over a filled record: objectBytes holds the image from offset 0 up to the
// offset table, objectOffsets the table's entries. The readers take the same bounds and
// refuse the same input as readPlist; scalar readers take a record's offset, the others
// an object number.
// offsetWidth, refWidth, refCursor (the object count's low 32 bits) and offsetTableStart
// from the 32 trailer bytes.
void parseTrailer(PlistHelperData& data, const std::vector<unsigned char>& trailer);
// Appends one entry per offsetWidth bytes of the table; "Out of bounds getRange" for a
// table that ends inside an entry.
void parseOffsetTable(PlistHelperData& data, const std::vector<unsigned char>& table);
PlistValue parseBinary(const PlistHelperData& data, int objRef);
bool parseBinaryBool(const PlistHelperData& data, int headerPosition);
// intByteCount receives the integer's width in bytes.
int64_t parseBinaryInt(const PlistHelperData& data, int headerPosition, int& intByteCount);
double parseBinaryReal(const PlistHelperData& data, int headerPosition);
Date parseBinaryDate(const PlistHelperData& data, int headerPosition);
PlistByteArray parseBinaryByteArray(const PlistHelperData& data, int headerPosition);
std::string parseBinaryString(const PlistHelperData& data, int headerPosition);
std::string parseBinaryUnicode(const PlistHelperData& data, int headerPosition);
PlistArray parseBinaryArray(const PlistHelperData& data, int objRef);
PlistDictionary parseBinaryDictionary(const PlistHelperData& data, int objRef);
// The object numbers a container refers to: a dictionary's keys, then its values.
std::vector<int32_t> getRefsForContainers(const PlistHelperData& data, int objRef);
// The count of the record at bytePosition whose marker is headerByte; startOffset receives
// the bytes in front of the content.
int32_t getCount(const PlistHelperData& data, int bytePosition, unsigned char headerByte,
                 int& startOffset);
// size bytes at index. This one fails with "Out of bounds getRange" when the range leaves
// the sequence; the raw ones leave the range to the caller. Ranges over 3 MiB (50 MiB for
// the last, which gives data) read as empty.
std::vector<unsigned char> getRange(const std::vector<unsigned char>& origBytes, int64_t index,
                                    int64_t size);
std::vector<unsigned char> getRange(const unsigned char* origBytes, int64_t index, int64_t size);
PlistByteArray getRange(const char* origBytes, int64_t index, int64_t size);
// The double of 8 bytes of bit pattern, least significant first when littleEndian.
double bytesToDouble(const std::vector<unsigned char>& bytes, bool littleEndian);

// XML elements on a pugixml document: each appends the value's element to the node.
void writeXMLNode(pugi::xml_node& node, const PlistValue& obj);
void writeXMLDictionary(pugi::xml_node& node, const PlistDictionary& message);
void writeXMLArray(pugi::xml_node& node, const PlistArray& array);
// An element named name with one text child, stringFromValue of the value held as T
// (int, long long, long, short, std::string, double, float).
template <typename T>
void writeXMLSimpleNode(pugi::xml_node& node, const char* name, const PlistValue& obj);
// The text of a number as the XML writer writes it (reals as the shortest text that reads
// back to the same double, "nan", "inf", "-inf"), and text itself.
template <typename T>
std::string stringFromValue(const T& value);

// The value of one element of a plist document (the plist element's first child), and the
// readers of its containers and dates. Character references and entities must have been
// expanded by the document's parser.
PlistValue parse(pugi::xml_node& node);
PlistDictionary parseDictionary(pugi::xml_node& node);
PlistArray parseArray(pugi::xml_node& node);
Date parseDate(pugi::xml_node& node);

// The codec's base64 coder: RFC 4648 alphabet, a line feed after every 72 characters.
void base64Encode(std::string& target, const PlistByteArray& bytes);
// Decodes up to the first padding character; characters outside the alphabet are skipped.
PlistByteArray base64Decode(const char* text);

extern template void writeXMLSimpleNode<int>(pugi::xml_node&, const char*, const PlistValue&);
extern template void writeXMLSimpleNode<long long>(pugi::xml_node&, const char*, const PlistValue&);
extern template void writeXMLSimpleNode<long>(pugi::xml_node&, const char*, const PlistValue&);
extern template void writeXMLSimpleNode<short>(pugi::xml_node&, const char*, const PlistValue&);
extern template void writeXMLSimpleNode<std::string>(pugi::xml_node&, const char*,
                                                     const PlistValue&);
extern template void writeXMLSimpleNode<double>(pugi::xml_node&, const char*, const PlistValue&);
extern template void writeXMLSimpleNode<float>(pugi::xml_node&, const char*, const PlistValue&);
extern template std::string stringFromValue<int>(const int&);
extern template std::string stringFromValue<long long>(const long long&);
extern template std::string stringFromValue<long>(const long&);
extern template std::string stringFromValue<short>(const short&);
extern template std::string stringFromValue<std::string>(const std::string&);
extern template std::string stringFromValue<double>(const double&);
extern template std::string stringFromValue<float>(const float&);

}  // namespace Plist

#include "plistCpp/PlistBase64.hpp"
