#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Every name the application finds in libqxdriver.so. Plain C names have no signature;
// C++ names are given mangled, with the declaration they must demangle to, so a changed
// signature shows here as well as a missing export. Add new exports to this table.
struct Export {
  const char* symbol;
  const char* cxxSignature;  // null for a plain C name
};

const Export kExports[] = {
    // Application location
    {"get_module_path", nullptr},
    {"GetExePath", nullptr},
    // String, path and process functions (C++ linkage: they take and return std::string)
    {"_Z11STD_FormatAB5cxx11PKcz", "STD_FormatA[abi:cxx11](char const*, ...)"},
    {"_Z20STD_FormatArgBufferAPKcP13__va_list_tag",
     "STD_FormatArgBufferA(char const*, __va_list_tag*)"},
    {"_Z10STD_SplitANSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES4_RSt6vectorIS4_SaIS4_EE",
     "STD_SplitA(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
     "std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
     "std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > >&)"},
    {"_Z16STD_PATH_FormatARNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "STD_PATH_FormatA(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >&)"},
    {"_Z15STD_OBJC_SystemPKcPibS1_", "STD_OBJC_System(char const*, int*, bool, int*)"},
    {"_Z22STD_OBJC_FILE_CopyFilePKcS0_", "STD_OBJC_FILE_CopyFile(char const*, char const*)"},
    // File digests and text templates
    {"_Z18STD_FILE_CalcSha1AB5cxx11PKviPPvPi",
     "STD_FILE_CalcSha1A[abi:cxx11](void const*, int, void**, int*)"},
    {"_Z24STD_FILE_CalcStringSha1ANSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "STD_FILE_CalcStringSha1A(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >)"},
    {"_Z28STD_FILE_CalcDomainPathSha1ANSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES4_",
     "STD_FILE_CalcDomainPathSha1A(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >)"},
    {"_Z22STD_FILE_CalcFileSha1ANSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERPvRi",
     "STD_FILE_CalcFileSha1A(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >, "
     "void*&, int&)"},
    {"_Z26STD_FILE_LoadTextTempleteANSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES4_iz",
     "STD_FILE_LoadTextTempleteA(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, int, ...)"},
    {"_Z18STD_FILE_CalcSha1WB5cxx11PKviPPvPi",
     "STD_FILE_CalcSha1W[abi:cxx11](void const*, int, void**, int*)"},
    {"_Z22STD_FILE_CalcFileSha1WNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEERPvRi",
     "STD_FILE_CalcFileSha1W(std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, "
     "std::allocator<wchar_t> >, "
     "void*&, int&)"},
    {"_Z26STD_FILE_LoadTextTempleteWNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEES4_iz",
     "STD_FILE_LoadTextTempleteW(std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, "
     "std::allocator<wchar_t> >, std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, "
     "std::allocator<wchar_t> >, int, ...)"},
    // Text encodings: the UTF-16 encoder and its tables, UTF-16 helpers, width conversions
    {"utf8_encodestr", nullptr},
    {"unicode_recursive_decompose", nullptr},
    {"unicode_strChr", nullptr},
    {"unicode_strlen", nullptr},
    {"wstrcatf", nullptr},
    {"wchar4to2", nullptr},
    {"wchar2to4", nullptr},
    {"wchar4toChar", nullptr},
    {"__CFUniCharDecomposableBitmap", nullptr},
    {"__CFUniCharDecompositionTable", nullptr},
    {"__CFUniCharMultipleDecompositionTable", nullptr},
    // the UTF-8 decoder
    {"UTF8ToUTF16", nullptr},
    {"utf8_to_utf16", nullptr},
    // and the Public unit's conversions and tests
    {"__w2a", nullptr},
    {"__a2w", nullptr},
    {"ws_wtol", nullptr},
    {"ws_wtoi64", nullptr},
    {"ws_tolower", nullptr},
    {"ws_wtoupper", nullptr},
    {"turnSpecChar", nullptr},
    {"Char2Unicode", nullptr},
    {"Uincode2Char", nullptr},
    {"IsVisableChar", nullptr},
    {"IsUTF8", nullptr},
    {"GetValidBytesFromRawData", nullptr},
    {"_Z15MBytesToWStringB5cxx11PKc", "MBytesToWString[abi:cxx11](char const*)"},
    {"_Z13UTF8ToWStringB5cxx11PKc", "UTF8ToWString[abi:cxx11](char const*)"},
    {"_Z15WStringToMBytesB5cxx11PKw", "WStringToMBytes[abi:cxx11](wchar_t const*)"},
    {"_Z13WStringToUTF8B5cxx11PKw", "WStringToUTF8[abi:cxx11](wchar_t const*)"},
    // Public file and text functions
    {"_Z10ReplaceAllRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES4_S4_",
     "ReplaceAll(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >&, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >)"},
    {"SaveDataToFile", nullptr},
    {"VantoroDeleteFile", nullptr},
    {"_Z25MakeAbsulutePathByExePathB5cxx11PKc",
     "MakeAbsulutePathByExePath[abi:cxx11](char const*)"},
    {"MakeSureDirExists", nullptr},
    {"Bit8OnBigChangeLitter", nullptr},
    {"_Z15kMacUserLibraryB5cxx11", "kMacUserLibrary[abi:cxx11]"},
    // Logging front end (C++ linkage; g_root is a global variable, so its name is plain)
    {"_Z7InitLogPKc", "InitLog(char const*)"},
    {"_Z11log_handlerPKcS0_iiS0_z",
     "log_handler(char const*, char const*, int, int, char const*, ...)"},
    {"_Z12wlog_handleriPKwz", "wlog_handler(int, wchar_t const*, ...)"},
    {"_Z19setCategoryAppenderPKc", "setCategoryAppender(char const*)"},
    {"_Z23setCategoryAppenderSafePKc", "setCategoryAppenderSafe(char const*)"},
    {"g_root", nullptr},
    // Ini loader (iniparser's own C name, which it takes the place of), writer and line test
    {"iniparser_load", nullptr},
    {"_Z24iniparser_patch_dump_iniP12_dictionary_P8_IO_FILE",
     "iniparser_patch_dump_ini(_dictionary_*, _IO_FILE*)"},
    {"_Z26iniparser_patch_2017_10_13Pc", "iniparser_patch_2017_10_13(char*)"},
    // Property-list codec (namespace Plist; every function is exported for the sibling modules)
    {"_ZN5Plist10countArrayERKSt6vectorIN5boost3anyESaIS2_EE",
     "Plist::countArray(std::vector<boost::any, std::allocator<boost::any> > const&)"},
    {"_ZN5Plist10parseArrayERN4pugi8xml_nodeE", "Plist::parseArray(pugi::xml_node&)"},
    {"_ZN5Plist11parseBinaryERKNS_15PlistHelperDataEi",
     "Plist::parseBinary(Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist11writeBinaryERNS_15PlistHelperDataERKN5boost3anyE",
     "Plist::writeBinary(Plist::PlistHelperData&, boost::any const&)"},
    {"_ZN5Plist12base64DecodeEPKc", "Plist::base64Decode(char const*)"},
    {"_ZN5Plist12base64EncodeERNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKSt6vectorIcS4_"
     "E",
     "Plist::base64Encode(std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> >&, std::vector<char, std::allocator<char> > const&)"},
    {"_ZN5Plist12parseTrailerERNS_15PlistHelperDataERKSt6vectorIhSaIhEE",
     "Plist::parseTrailer(Plist::PlistHelperData&, std::vector<unsigned char"
     ", std::allocator<unsigned char> > const&)"},
    {"_ZN5Plist12writeXMLNodeERN4pugi8xml_nodeERKN5boost3anyE",
     "Plist::writeXMLNode(pugi::xml_node&, boost::any const&)"},
    {"_ZN5Plist13bytesToDoubleERKSt6vectorIhSaIhEEb",
     "Plist::bytesToDouble(std::vector<unsigned char, std::allocator<unsigned char> > const&"
     ", bool)"},
    {"_ZN5Plist13doubleToBytesEdb", "Plist::doubleToBytes(double, bool)"},
    {"_ZN5Plist13writePlistXMLEPKcRKN5boost3anyE",
     "Plist::writePlistXML(char const*, boost::any const&)"},
    {"_ZN5Plist13writePlistXMLERN4pugi12xml_documentERKN5boost3anyE",
     "Plist::writePlistXML(pugi::xml_document&, boost::any const&)"},
    {"_ZN5Plist13writePlistXMLERSoRKN5boost3anyE",
     "Plist::writePlistXML(std::ostream&, boost::any const&)"},
    {"_ZN5Plist13writePlistXMLERSt6vectorIcSaIcEERKN5boost3anyE",
     "Plist::writePlistXML(std::vector<char, std::allocator<char> >&, boost::any const&)"},
    {"_ZN5Plist13writeXMLArrayERN4pugi8xml_nodeERKSt6vectorIN5boost3anyESaIS5_EE",
     "Plist::writeXMLArray(pugi::xml_node&, std::vector<boost::any"
     ", std::allocator<boost::any> > const&)"},
    {"_ZN5Plist14parseBinaryIntERKNS_15PlistHelperDataEiRi",
     "Plist::parseBinaryInt(Plist::PlistHelperData const&, int, int&)"},
    {"_ZN5Plist15countDictionaryERKSt3mapINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEN5boost3anyESt4lessIS6_ESaISt4pairIKS6_S8_EEE",
     "Plist::countDictionary(std::map<std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> >, boost::any, std::less<std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> > >"
     ", std::allocator<std::pair<std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > const, boost::any> > > const&)"},
    {"_ZN5Plist15parseBinaryBoolERKNS_15PlistHelperDataEi",
     "Plist::parseBinaryBool(Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist15parseBinaryDateERKNS_15PlistHelperDataEi",
     "Plist::parseBinaryDate(Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist15parseBinaryRealERKNS_15PlistHelperDataEi",
     "Plist::parseBinaryReal(Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist15parseDictionaryB5cxx11ERN4pugi8xml_nodeE",
     "Plist::parseDictionary[abi:cxx11](pugi::xml_node&)"},
    {"_ZN5Plist15stringFromValueINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEEES6_RKT_",
     "std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > Plist::stringFromValue<std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> > >(std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN5Plist15stringFromValueIdEENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKT_",
     "std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > Plist::stringFromValue<double>(double const&)"},
    {"_ZN5Plist15stringFromValueIfEENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKT_",
     "std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > Plist::stringFromValue<float>(float const&)"},
    {"_ZN5Plist15stringFromValueIiEENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKT_",
     "std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > Plist::stringFromValue<int>(int const&)"},
    {"_ZN5Plist15stringFromValueIlEENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKT_",
     "std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > Plist::stringFromValue<long>(long const&)"},
    {"_ZN5Plist15stringFromValueIsEENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKT_",
     "std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > Plist::stringFromValue<short>(short const&)"},
    {"_ZN5Plist15stringFromValueIxEENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKT_",
     "std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > Plist::stringFromValue<long long>(long long const&)"},
    {"_ZN5Plist15writeBinaryBoolERNS_15PlistHelperDataEb",
     "Plist::writeBinaryBool(Plist::PlistHelperData&, bool)"},
    {"_ZN5Plist15writeBinaryDateERNS_15PlistHelperDataERKNS_4DateE",
     "Plist::writeBinaryDate(Plist::PlistHelperData&, Plist::Date const&)"},
    {"_ZN5Plist16parseBinaryArrayERKNS_15PlistHelperDataEi",
     "Plist::parseBinaryArray(Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist16parseOffsetTableERNS_15PlistHelperDataERKSt6vectorIhSaIhEE",
     "Plist::parseOffsetTable(Plist::PlistHelperData&, std::vector<unsigned char"
     ", std::allocator<unsigned char> > const&)"},
    {"_ZN5Plist16writeBinaryArrayERNS_15PlistHelperDataERKSt6vectorIN5boost3anyESaIS4_EE",
     "Plist::writeBinaryArray(Plist::PlistHelperData&, std::vector<boost::any"
     ", std::allocator<boost::any> > const&)"},
    {"_ZN5Plist16writePlistBinaryEPKcRKN5boost3anyE",
     "Plist::writePlistBinary(char const*, boost::any const&)"},
    {"_ZN5Plist16writePlistBinaryERNS_15PlistHelperDataERKN5boost3anyE",
     "Plist::writePlistBinary(Plist::PlistHelperData&, boost::any const&)"},
    {"_ZN5Plist16writePlistBinaryERSoRKN5boost3anyE",
     "Plist::writePlistBinary(std::ostream&, boost::any const&)"},
    {"_ZN5Plist16writePlistBinaryERSt6vectorIcSaIcEERKN5boost3anyE",
     "Plist::writePlistBinary(std::vector<char, std::allocator<char> >&, boost::any const&)"},
    {"_ZN5Plist17parseBinaryStringB5cxx11ERKNS_15PlistHelperDataEi",
     "Plist::parseBinaryString[abi:cxx11](Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist17regulateNullBytesERKSt6vectorIhSaIhEEj",
     "Plist::regulateNullBytes(std::vector<unsigned char, std::allocator<unsigned char> > const&"
     ", unsigned int)"},
    {"_ZN5Plist17writeBinaryDoubleERNS_15PlistHelperDataEd",
     "Plist::writeBinaryDouble(Plist::PlistHelperData&, double)"},
    {"_ZN5Plist17writeBinaryStringERNS_15PlistHelperDataERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEb",
     "Plist::writeBinaryString(Plist::PlistHelperData&, std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> > const&, bool)"},
    {"_ZN5Plist18parseBinaryUnicodeB5cxx11ERKNS_15PlistHelperDataEi",
     "Plist::parseBinaryUnicode[abi:cxx11](Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist18writeBinaryIntegerERNS_15PlistHelperDataElb",
     "Plist::writeBinaryInteger(Plist::PlistHelperData&, long, bool)"},
    {"_ZN5Plist18writeXMLDictionaryERN4pugi8xml_nodeERKSt3mapINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEN5boost3anyESt4lessIS9_ESaISt4pairIKS9_SB_EEE",
     "Plist::writeXMLDictionary(pugi::xml_node&, std::map<std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> >, boost::any"
     ", std::less<std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > >, std::allocator<std::pair<std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> > const, boost::any> > > const&)"},
    {"_ZN5Plist18writeXMLSimpleNodeINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEEEvRN4pugi8xml_nodeEPKcRKN5boost3anyE",
     "void Plist::writeXMLSimpleNode<std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > >(pugi::xml_node&, char const*, boost::any const&)"},
    {"_ZN5Plist18writeXMLSimpleNodeIdEEvRN4pugi8xml_nodeEPKcRKN5boost3anyE",
     "void Plist::writeXMLSimpleNode<double>(pugi::xml_node&, char const*, boost::any const&)"},
    {"_ZN5Plist18writeXMLSimpleNodeIfEEvRN4pugi8xml_nodeEPKcRKN5boost3anyE",
     "void Plist::writeXMLSimpleNode<float>(pugi::xml_node&, char const*, boost::any const&)"},
    {"_ZN5Plist18writeXMLSimpleNodeIiEEvRN4pugi8xml_nodeEPKcRKN5boost3anyE",
     "void Plist::writeXMLSimpleNode<int>(pugi::xml_node&, char const*, boost::any const&)"},
    {"_ZN5Plist18writeXMLSimpleNodeIlEEvRN4pugi8xml_nodeEPKcRKN5boost3anyE",
     "void Plist::writeXMLSimpleNode<long>(pugi::xml_node&, char const*, boost::any const&)"},
    {"_ZN5Plist18writeXMLSimpleNodeIsEEvRN4pugi8xml_nodeEPKcRKN5boost3anyE",
     "void Plist::writeXMLSimpleNode<short>(pugi::xml_node&, char const*, boost::any const&)"},
    {"_ZN5Plist18writeXMLSimpleNodeIxEEvRN4pugi8xml_nodeEPKcRKN5boost3anyE",
     "void Plist::writeXMLSimpleNode<long long>(pugi::xml_node&, char const*, boost::any const&)"},
    {"_ZN5Plist20getRefsForContainersERKNS_15PlistHelperDataEi",
     "Plist::getRefsForContainers(Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist20parseBinaryByteArrayERKNS_15PlistHelperDataEi",
     "Plist::parseBinaryByteArray(Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist20writeBinaryByteArrayERNS_15PlistHelperDataERKSt6vectorIcSaIcEE",
     "Plist::writeBinaryByteArray(Plist::PlistHelperData&, std::vector<char"
     ", std::allocator<char> > const&)"},
    {"_ZN5Plist21parseBinaryDictionaryB5cxx11ERKNS_15PlistHelperDataEi",
     "Plist::parseBinaryDictionary[abi:cxx11](Plist::PlistHelperData const&, int)"},
    {"_ZN5Plist21writeBinaryDictionaryERNS_15PlistHelperDataERKSt3mapINSt7__cxx1112basic_"
     "stringIcSt11char_traitsIcESaIcEEEN5boost3anyESt4lessIS8_ESaISt4pairIKS8_SA_EEE",
     "Plist::writeBinaryDictionary(Plist::PlistHelperData&"
     ", std::map<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"
     ", boost::any, std::less<std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > >, std::allocator<std::pair<std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> > const, boost::any> > > const&)"},
    {"_ZN5Plist4Date11GetTimeZoneEv", "Plist::Date::GetTimeZone()"},
    {"_ZN5Plist4Date15setTimeFromZoneEi", "Plist::Date::setTimeFromZone(int)"},
    {"_ZN5Plist4Date16setToCurrentTimeEv", "Plist::Date::setToCurrentTime()"},
    {"_ZN5Plist4Date21setTimeFromAppleEpochEd", "Plist::Date::setTimeFromAppleEpoch(double)"},
    {"_ZN5Plist4Date24setTimeFromXMLConventionERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "Plist::Date::setTimeFromXMLConvention(std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN5Plist4Date31timeAsXMLConventionWithTimeZoneB5cxx11Ev",
     "Plist::Date::timeAsXMLConventionWithTimeZone[abi:cxx11]()"},
    {"_ZN5Plist4Date3setEiiiiiib", "Plist::Date::set(int, int, int, int, int, int, bool)"},
    {"_ZN5Plist4Date7compareERKS0_S2_",
     "Plist::Date::compare(Plist::Date const&, Plist::Date const&)"},
    {"_ZN5Plist4DateC1Eiiiiiib", "Plist::Date::Date(int, int, int, int, int, int, bool)"},
    {"_ZN5Plist4DateC1Ev", "Plist::Date::Date()"},
    {"_ZN5Plist5parseERN4pugi8xml_nodeE", "Plist::parse(pugi::xml_node&)"},
    {"_ZN5Plist6base64IcE12_base64CharsE", "Plist::base64<char>::_base64Chars"},
    {"_ZN5Plist6base64IcE12_getCharTypeEi", "Plist::base64<char>::_getCharType(int)"},
    {"_ZN5Plist8countAnyERKN5boost3anyE", "Plist::countAny(boost::any const&)"},
    {"_ZN5Plist8getCountERKNS_15PlistHelperDataEihRi",
     "Plist::getCount(Plist::PlistHelperData const&, int, unsigned char, int&)"},
    {"_ZN5Plist8getRangeEPKcll", "Plist::getRange(char const*, long, long)"},
    {"_ZN5Plist8getRangeEPKhll", "Plist::getRange(unsigned char const*, long, long)"},
    {"_ZN5Plist8getRangeERKSt6vectorIhSaIhEEll",
     "Plist::getRange(std::vector<unsigned char, std::allocator<unsigned char> > const&, long"
     ", long)"},
    {"_ZN5Plist9parseDateERN4pugi8xml_nodeE", "Plist::parseDate(pugi::xml_node&)"},
    {"_ZN5Plist9readPlistEPKclRN5boost3anyE", "Plist::readPlist(char const*, long, boost::any&)"},
    {"_ZN5Plist9readPlistERSiRN5boost3anyE", "Plist::readPlist(std::istream&, boost::any&)"},
    {"_ZNK5Plist4Date16secondsSinceDateERKS0_",
     "Plist::Date::secondsSinceDate(Plist::Date const&) const"},
    {"_ZNK5Plist4Date16timeAsAppleEpochEv", "Plist::Date::timeAsAppleEpoch() const"},
    {"_ZNK5Plist4Date19timeAsXMLConventionB5cxx11Ev",
     "Plist::Date::timeAsXMLConvention[abi:cxx11]() const"},
    {"_ZNK5Plist6base64IcE3getIPKcSt20back_insert_iteratorISt6vectorIcSaIcEEEEET_SA_SA_T0_Ri",
     "char const* Plist::base64<char>::get<char const*"
     ", std::back_insert_iterator<std::vector<char, std::allocator<char> > > >(char const*"
     ", char const*, std::back_insert_iterator<std::vector<char, std::allocator<char> > >"
     ", int&) const"},
    {"_ZNK5Plist6base64IcE3putIN9__gnu_cxx17__normal_iteratorIPKcSt6vectorIcSaIcEEEESt20back_"
     "insert_iteratorINSt7__cxx1112basic_stringIcSt11char_traitsIcES8_EEEEET_SI_SI_T0_RiNS1_2lfE",
     "__gnu_cxx::__normal_iterator<char const*, std::vector<char"
     ", std::allocator<char> > > Plist::base64<char>::put<__gnu_cxx::__normal_iterator<char const*"
     ", std::vector<char, std::allocator<char> > >"
     ", std::back_insert_iterator<std::__cxx11::basic_string<char, std::char_traits<char>"
     ", std::allocator<char> > > >(__gnu_cxx::__normal_iterator<char const*, std::vector<char"
     ", std::allocator<char> > >, __gnu_cxx::__normal_iterator<char const*, std::vector<char"
     ", std::allocator<char> > >, std::back_insert_iterator<std::__cxx11::basic_string<char"
     ", std::char_traits<char>, std::allocator<char> > >, int&, Plist::base64<char>::lf) const"},
    // Entry points of the device manager
    {"CreateDeviceManager", nullptr},
    {"GetDevice", nullptr},
    {"GetRemoteDevice", nullptr},
    {"GetiOSCompressDevice", nullptr},
    {"GetiOSPrivacyCleanDevice", nullptr},
    {"_Z8checkEndv", "checkEnd()"},
    // Device-service base
    {"_ZN9AMService15serviceWithNameERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEER8AMDevice",
     "AMService::serviceWithName(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, AMDevice&)"},
    {"_ZN9AMService12initWithNameERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEER8AMDevice",
     "AMService::initWithName(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, AMDevice&)"},
    {"_ZN9AMService14sendXMLRequestERKN5boost3anyE",
     "AMService::sendXMLRequest(boost::any const&)"},
    {"_ZN9AMService12readXMLReplyEv", "AMService::readXMLReply()"},
    {"_ZN9AMService21inputStreamFromSocketEv", "AMService::inputStreamFromSocket()"},
    {"_ZN9AMService23performDelegateSelectorERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEERKN5boost3anyE",
     "AMService::performDelegateSelector(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, boost::any const&)"},
    // iTunes-backup relocation (plain names), and its folders (C++ linkage)
    {"IsMajaveOS", nullptr},
    {"GetDefualtiTunesBackupDir", nullptr},
    {"CreatelAllBackupList", nullptr},
    {"DeleteAllBackupList", nullptr},
    {"MoveiTunesBackupToBak", nullptr},
    {"RestoreiTunesBackupFromBak", nullptr},
    {"MoveAlliTunesBackupToBak", nullptr},
    {"RestoreAlliTunesBackupFromBak", nullptr},
    {"_Z10RenameFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "RenameFile(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_Z11ToAliasPathNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "ToAliasPath(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >)"},
    {"_Z13CopyiTunesDirRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "CopyiTunesDir(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_Z13GetFormatDateB5cxx11v", "GetFormatDate[abi:cxx11]()"},
    {"_Z13MoveiTunesDirRKSt8optionalINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEEb",
     "MoveiTunesDir(std::optional<std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > > const&, bool)"},
    {"_Z13OsascriptTaskRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "OsascriptTask(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_Z15CopyiTunesFilesRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_",
     "CopyiTunesFiles(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_Z16ListiTunesBackupB5cxx11v", "ListiTunesBackup[abi:cxx11]()"},
    {"_Z6RmFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "RmFile(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_Z9CreateDirRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "CreateDir(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_Z15iTunesBackupDirB5cxx11v", "iTunesBackupDir[abi:cxx11]()"},
    {"_Z19iTunesBackupSyncDirB5cxx11v", "iTunesBackupSyncDir[abi:cxx11]()"},
    {"_Z22iTunesMobileSyncBakDirB5cxx11v", "iTunesMobileSyncBakDir[abi:cxx11]()"},
    // Tools (C++ linkage; sUserPathstr is a variable)
    {"_ZN5Tools10MyCopyFileENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_",
     "Tools::MyCopyFile(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >)"},
    {"_ZN5Tools11GetFileNameENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "Tools::GetFileName(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >)"},
    {"_ZN5Tools11IsFileExistERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "Tools::IsFileExist(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools11SetUserPathENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "Tools::SetUserPath(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >)"},
    {"_ZN5Tools12DeleteFolderERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "Tools::DeleteFolder(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools12GetCleanSizeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "Tools::GetCleanSize(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools12MyDeleteFileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "Tools::MyDeleteFile(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools12ReverseBytesEPPhii", "Tools::ReverseBytes(unsigned char**, int, int)"},
    {"_ZN5Tools12sUserPathstrB5cxx11E", "Tools::sUserPathstr[abi:cxx11]"},
    {"_ZN5Tools13GetAppTempDirB5cxx11Ev", "Tools::GetAppTempDir[abi:cxx11]()"},
    {"_ZN5Tools13GetBackupPathB5cxx11Ev", "Tools::GetBackupPath[abi:cxx11]()"},
    {"_ZN5Tools13GetTimeStringB5cxx11El", "Tools::GetTimeString[abi:cxx11](long)"},
    {"_ZN5Tools14GetAllDiskPathERSt6vectorINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEESaIS6_EE",
     "Tools::GetAllDiskPath(std::vector<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >, "
     "std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > > >&)"},
    {"_ZN5Tools14GetStartupPathB5cxx11Ev", "Tools::GetStartupPath[abi:cxx11]()"},
    {"_ZN5Tools14PathCombineStrENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES5_",
     "Tools::PathCombineStr(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >)"},
    {"_ZN5Tools14string_replaceERNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKS5_S8_",
     "Tools::string_replace(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >&, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools15ClearTempFolderEv", "Tools::ClearTempFolder()"},
    {"_ZN5Tools15GetConfigFolderB5cxx11Ev", "Tools::GetConfigFolder[abi:cxx11]()"},
    {"_ZN5Tools16GetLoseFilesPathERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_",
     "Tools::GetLoseFilesPath(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools17CreateBackupPlistEN9TavinType14BackupSaveTypeERKNSt7__cxx1112basic_"
     "stringIcSt11char_traitsIcESaIcEEERSt3mapIS7_N5boost3anyESt4lessIS7_ESaISt4pairIS8_SC_EEES9_",
     "Tools::CreateBackupPlist(TavinType::BackupSaveType, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&, "
     "std::map<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
     "boost::any, std::less<std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > >, std::allocator<std::pair<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const, boost::any> > >&, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN5Tools17GetLargeVideoSizeEv", "Tools::GetLargeVideoSize()"},
    {"_ZN5Tools17GetTempFolderPathB5cxx11Ev", "Tools::GetTempFolderPath[abi:cxx11]()"},
    {"_ZN5Tools18GetMobieBackupPathERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_",
     "Tools::GetMobieBackupPath(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools18ReadBackupInfoFileEN9TavinType14BackupSaveTypeERKNSt7__cxx1112basic_"
     "stringIcSt11char_traitsIcESaIcEEE",
     "Tools::ReadBackupInfoFile(TavinType::BackupSaveType, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN5Tools19GetBackupConfigPathB5cxx11Ev", "Tools::GetBackupConfigPath[abi:cxx11]()"},
    {"_ZN5Tools19GetBackupFloderNameERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_",
     "Tools::GetBackupFloderName(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools19GetDeviceBackupDateERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEl",
     "Tools::GetDeviceBackupDate(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, long)"},
    {"_ZN5Tools19GetLocalAppDataPathENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "Tools::GetLocalAppDataPath(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >)"},
    {"_ZN5Tools19GetiTunesBackupPathB5cxx11Ev", "Tools::GetiTunesBackupPath[abi:cxx11]()"},
    {"_ZN5Tools23GetMaximumFreeSpaceDiskERKSt6vectorINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEESaIS6_EE",
     "Tools::GetMaximumFreeSpaceDisk(std::vector<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >, "
     "std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > > > const&)"},
    {"_ZN5Tools25AjustDateTimeAsAppleEpochEll", "Tools::AjustDateTimeAsAppleEpoch(long, long)"},
    {"_ZN5Tools25CreateLargeDataTempForderERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEES7_",
     "Tools::CreateLargeDataTempForder(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&)"},
    {"_ZN5Tools26GetCurrentUnixEpochSecondsEv", "Tools::GetCurrentUnixEpochSeconds()"},
    {"_ZN5Tools27GetAppleMobileBackupExePathB5cxx11Ev",
     "Tools::GetAppleMobileBackupExePath[abi:cxx11]()"},
    {"_ZN5Tools27GetLargeVideoSizeConfigPathB5cxx11Ev",
     "Tools::GetLargeVideoSizeConfigPath[abi:cxx11]()"},
    {"_ZN5Tools34AccordingiTunesPathGetLastLoseFileERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEES7_",
     "Tools::AccordingiTunesPathGetLastLoseFile(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN5Tools35CreateRecrodDictionaryAndWritePlistERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEERSt3mapIS5_N5boost3anyESt4lessIS5_ESaISt4pairIS6_SA_EEES7_",
     "Tools::CreateRecrodDictionaryAndWritePlist(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&, "
     "std::map<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, "
     "boost::any, std::less<std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > >, std::allocator<std::pair<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const, boost::any> > >&, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)"},
    // AFC file access and copying (C++ linkage): the factories of AMDevice, the directory
    // classes and their file references
    {"_ZN8AMDevice26newAFCApplicationDirectoryERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "AMDevice::newAFCApplicationDirectory(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN8AMDevice23newAFCCrashLogDirectoryEv", "AMDevice::newAFCCrashLogDirectory()"},
    {"_ZN8AMDevice20newAFCMediaDirectoryEv", "AMDevice::newAFCMediaDirectory()"},
    {"_ZN8AMDevice19newAFCRootDirectoryEv", "AMDevice::newAFCRootDirectory()"},
    {"_ZN23AFCApplicationDirectory16initWithAMDeviceER8AMDeviceRKSt8optionalINSt7__cxx1112basic_"
     "stringIcSt11char_traitsIcESaIcEEEE",
     "AFCApplicationDirectory::initWithAMDevice(AMDevice&, "
     "std::optional<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > const&)"},
    {"_ZN20AFCCrashLogDirectory16initWithAMDeviceER8AMDevice",
     "AFCCrashLogDirectory::initWithAMDevice(AMDevice&)"},
    {"_ZN18AFCDirectoryAccess5closeEv", "AFCDirectoryAccess::close()"},
    {"_ZN18AFCDirectoryAccess24copyLocalFileToRemoteDirERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEES7_",
     "AFCDirectoryAccess::copyLocalFileToRemoteDir(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN18AFCDirectoryAccess25copyLocalFileToRemoteFileERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEES7_",
     "AFCDirectoryAccess::copyLocalFileToRemoteFile(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN18AFCDirectoryAccess25copyRemoteFileToLocalFileERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEES7_",
     "AFCDirectoryAccess::copyRemoteFileToLocalFile(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZNK18AFCDirectoryAccess11descriptionB5cxx11Ev",
     "AFCDirectoryAccess::description[abi:cxx11]() const"},
    {"_ZN18AFCDirectoryAccess10deviceInfoB5cxx11Ev", "AFCDirectoryAccess::deviceInfo[abi:cxx11]()"},
    {"_ZN18AFCDirectoryAccess17directoryContentsERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AFCDirectoryAccess::directoryContents(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN18AFCDirectoryAccess16fileExistsAtPathERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AFCDirectoryAccess::fileExistsAtPath(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN18AFCDirectoryAccess11getFileInfoERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AFCDirectoryAccess::getFileInfo(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN18AFCDirectoryAccess4linkERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEES9_",
     "AFCDirectoryAccess::link(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&, "
     "std::optional<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > const&)"},
    {"_ZN18AFCDirectoryAccess5mkdirERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AFCDirectoryAccess::mkdir(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN18AFCDirectoryAccess11openForReadERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AFCDirectoryAccess::openForRead(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN18AFCDirectoryAccess16openForReadWriteERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AFCDirectoryAccess::openForReadWrite(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN18AFCDirectoryAccess12openForWriteERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AFCDirectoryAccess::openForWrite(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN18AFCDirectoryAccess9processOpEPN3qxp13afc_operationEPKc",
     "AFCDirectoryAccess::processOp(qxp::afc_operation*, char const*)"},
    {"_ZN18AFCDirectoryAccess26recursiveDirectoryContentsERKSt8optionalINSt7__cxx1112basic_"
     "stringIcSt11char_traitsIcESaIcEEEE",
     "AFCDirectoryAccess::recursiveDirectoryContents(std::optional<std::__cxx11::basic_string<char,"
     " std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN18AFCDirectoryAccess6renameERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEES9_",
     "AFCDirectoryAccess::rename(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&, "
     "std::optional<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > const&)"},
    {"_ZN18AFCDirectoryAccess10setmodtimeERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEERKS0_IN5Plist4DateEE",
     "AFCDirectoryAccess::setmodtime(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&, std::optional<Plist::Date> const&)"},
    {"_ZN18AFCDirectoryAccess7symlinkERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEES9_",
     "AFCDirectoryAccess::symlink(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&, "
     "std::optional<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > const&)"},
    {"_ZN18AFCDirectoryAccess6unlinkERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AFCDirectoryAccess::unlink(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN17AFCMediaDirectory16initWithAMDeviceER8AMDevice",
     "AFCMediaDirectory::initWithAMDevice(AMDevice&)"},
    {"_ZN16AFCRootDirectory16initWithAMDeviceER8AMDevice",
     "AFCRootDirectory::initWithAMDevice(AMDevice&)"},
    {"_ZN16AFCFileReferenceC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEmPN3qxp14afc_"
     "connectionE",
     "AFCFileReference::AFCFileReference(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, unsigned long, qxp::afc_connection*)"},
    {"_ZN16AFCFileReference12initWithPathERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEmPN3qxp14afc_connectionE",
     "AFCFileReference::initWithPath(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, unsigned long, qxp::afc_connection*)"},
    {"_ZN16AFCFileReference9closeFileEv", "AFCFileReference::closeFile()"},
    {"_ZN16AFCFileReference5readNEjPv", "AFCFileReference::readN(unsigned int, void*)"},
    {"_ZN16AFCFileReference4seekEli", "AFCFileReference::seek(long, int)"},
    {"_ZN16AFCFileReference11setFileSizeEm", "AFCFileReference::setFileSize(unsigned long)"},
    {"_ZN16AFCFileReference4tellEPm", "AFCFileReference::tell(unsigned long*)"},
    {"_ZN16AFCFileReference6writeNEjPKv", "AFCFileReference::writeN(unsigned int, void const*)"},
    {"_ZN16AFCFileReference11writeNSDataERKSt6vectorIcSaIcEE",
     "AFCFileReference::writeNSData(std::vector<char, std::allocator<char> > const&)"},
    // Small device services
    {"_ZN8AMDevice22newAMNotificationProxyEv", "AMDevice::newAMNotificationProxy()"},
    {"_ZN8AMDevice18newAMMobileRestartEv", "AMDevice::newAMMobileRestart()"},
    {"_ZN8AMDevice24newAMSpringboardServicesEv", "AMDevice::newAMSpringboardServices()"},
    {"_ZN8AMDevice16newAMSyslogRelayEP8AMTargetRKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "AMDevice::newAMSyslogRelay(AMTarget*, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN8AMDevice14newAMFileRelayEv", "AMDevice::newAMFileRelay()"},
    {"_ZN8AMDevice15newAMMobileSyncEv", "AMDevice::newAMMobileSync()"},
    {"_ZN13AMSyslogRelay16initWithAMDeviceER8AMDeviceP8AMTargetRKNSt7__cxx1112basic_"
     "stringIcSt11char_traitsIcESaIcEEE",
     "AMSyslogRelay::initWithAMDevice(AMDevice&, AMTarget*, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_Z21AMSyslogRelayCallBackPN3qxp10ReadStreamENS_11StreamEventEPv",
     "AMSyslogRelayCallBack(qxp::ReadStream*, qxp::StreamEvent, void*)"},
    {"_ZN11AMFileRelay11getFileSetsERKSt6vectorINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEESaIS6_EERN3qxp11WriteStreamE",
     "AMFileRelay::getFileSets(std::vector<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >, "
     "std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > > const&, qxp::WriteStream&)"},
    {"_ZN11AMFileRelay10getFileSetERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEERN3qxp11WriteStreamE",
     "AMFileRelay::getFileSet(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&, qxp::WriteStream&)"},
    {"_ZN11AMFileRelay9slurpIntoERN3qxp11WriteStreamE",
     "AMFileRelay::slurpInto(qxp::WriteStream&)"},
    {"_ZN19AMNotificationProxy11addObserverERKSt10shared_ptrI8AMTargetERKNSt7__cxx1112basic_"
     "stringIcSt11char_traitsIcESaIcEEESC_",
     "AMNotificationProxy::addObserver(std::shared_ptr<AMTarget> const&, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, "
     "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN19AMNotificationProxy14removeObserverEPK8AMTargetRKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "AMNotificationProxy::removeObserver(AMTarget const*, std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN19AMNotificationProxy14removeObserverEPK8AMTarget",
     "AMNotificationProxy::removeObserver(AMTarget const*)"},
    {"_ZN19AMNotificationProxy16postNotificationERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "AMNotificationProxy::postNotification(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN19AMNotificationProxy26_amdlistenfornotificationsEv",
     "AMNotificationProxy::_amdlistenfornotifications()"},
    {"_Z28AMNotificationProxy_callbackPKcPv", "AMNotificationProxy_callback(char const*, void*)"},
    {"_ZN21AMSpringboardServices12getIconStateEv", "AMSpringboardServices::getIconState()"},
    {"_ZN21AMSpringboardServices14getIconPNGDataERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AMSpringboardServices::getIconPNGData(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN21AMSpringboardServices7getIconERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AMSpringboardServices::getIcon(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN21AMMobileRestartDevice19restartMobileDeviceEv",
     "AMMobileRestartDevice::restartMobileDevice()"},
    {"_ZN12AMMobileSync14getContactDataEv", "AMMobileSync::getContactData()"},
    {"_ZN12AMMobileSync16initWithAMDeviceER8AMDevice", "AMMobileSync::initWithAMDevice(AMDevice&)"},
    // The iOS listener unit's free function
    {"_Z10StopListenv", "StopListen()"},
    // Backup scan: the manager's backup loads, its wrapper, the scanner and its constants
    {"_Z11STD_ToLowerINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEEvRT_",
     "void STD_ToLower<std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > >(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> >&)"},
    {"_Z17g_arrWhatsAppPathB5cxx11", "g_arrWhatsAppPath[abi:cxx11]"},
    {"_Z20kFerrolinForWhatsAppB5cxx11", "kFerrolinForWhatsApp[abi:cxx11]"},
    {"_Z20s_str_Ferrolin_ArrayB5cxx11", "s_str_Ferrolin_Array[abi:cxx11]"},
    {"_Z24g_arrWhatsAppAccountPathB5cxx11", "g_arrWhatsAppAccountPath[abi:cxx11]"},
    {"_Z6kTarvoB5cxx11", "kTarvo[abi:cxx11]"},
    {"_Z9kFerrolinB5cxx11", "kFerrolin[abi:cxx11]"},
    {"_ZN14CDeviceManager16LoadiTunesDeviceEP22CDeviceConnectCallBackPv",
     "CDeviceManager::LoadiTunesDevice(CDeviceConnectCallBack*, void*)"},
    {"_ZN14CDeviceManager22LoadCustomiTunesDeviceENSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "CDeviceManager::LoadCustomiTunesDevice(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >)"},
    {"_ZN14CDeviceManager34iTunesDeviceManagerConnectCallbackEiP11IBaseDevicePv",
     "CDeviceManager::iTunesDeviceManagerConnectCallback(int, IBaseDevice*, void*)"},
    {"_ZN19CITunesDeviceListen10StopListenEv", "CITunesDeviceListen::StopListen()"},
    {"_ZN19CITunesDeviceListen11StartListenEP22CDeviceConnectCallBackPv",
     "CITunesDeviceListen::StartListen(CDeviceConnectCallBack*, void*)"},
    {"_ZN19CITunesDeviceListen15GetBackupDeviceENSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "CITunesDeviceListen::GetBackupDevice(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >)"},
    {"_ZN19CITunesDeviceListen15GetIcloudDeviceENSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "CITunesDeviceListen::GetIcloudDevice(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >)"},
    {"_ZN19CITunesDeviceListen15ParseXMLSettingERNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEERSt3setIS5_St4lessIS5_ESaIS5_EE",
     "CITunesDeviceListen::ParseXMLSetting(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >&, std::set<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >, std::less<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > >, "
     "std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > >&)"},
    {"_ZN19CITunesDeviceListen16FromatDateStringEPc",
     "CITunesDeviceListen::FromatDateString(char*)"},
    {"_ZN19CITunesDeviceListen18EnumerateBackupImpENSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEERSt3setIS5_St4lessIS5_ESaIS5_EEi",
     "CITunesDeviceListen::EnumerateBackupImp(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >, std::set<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >, std::less<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > >, "
     "std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > >&, int)"},
    {"_ZN19CITunesDeviceListen19GetDeiveInfoFromIniERNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "CITunesDeviceListen::GetDeiveInfoFromIni(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >&)"},
    {"_ZN19CITunesDeviceListen19IsValidBackupFolderENSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "CITunesDeviceListen::IsValidBackupFolder(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >)"},
    {"_ZN19CITunesDeviceListen20GetBackupPathFromXMLERSt3setINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEESt4lessIS6_ESaIS6_EE",
     "CITunesDeviceListen::GetBackupPathFromXML(std::set<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >, std::less<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > >, "
     "std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> "
     "> > >&)"},
    {"_ZN19CITunesDeviceListen21GetiCloudBackupDeviceENSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "CITunesDeviceListen::GetiCloudBackupDevice(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >)"},
    {"_ZN19CITunesDeviceListen21IsContainWhatsAppDataERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "CITunesDeviceListen::IsContainWhatsAppData(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
    {"_ZN19CITunesDeviceListen21SearchDevceFromBackupEv",
     "CITunesDeviceListen::SearchDevceFromBackup()"},
    {"_ZN19CITunesDeviceListen22EnumerateiTunesBackupsEv",
     "CITunesDeviceListen::EnumerateiTunesBackups()"},
    {"_ZN19CITunesDeviceListen22GetVantoroBackupDeviceENSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "CITunesDeviceListen::GetVantoroBackupDevice(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> >)"},
    {"_ZN19CITunesDeviceListen22LoadCustomiTunesDeviceEPKc",
     "CITunesDeviceListen::LoadCustomiTunesDevice(char const*)"},
    {"_ZN19CITunesDeviceListen23EnumerateVantoroBackupsEv",
     "CITunesDeviceListen::EnumerateVantoroBackups()"},
    {"_ZN19CITunesDeviceListen23IsNeedCheckWhatsAppDataEv",
     "CITunesDeviceListen::IsNeedCheckWhatsAppData()"},
    {"_ZN19CITunesDeviceListen9GetdeviceEPc", "CITunesDeviceListen::Getdevice(char*)"},
    {"_ZN19CITunesDeviceListenC1Ev", "CITunesDeviceListen::CITunesDeviceListen()"},
    {"_ZN19CITunesDeviceListenD1Ev", "CITunesDeviceListen::~CITunesDeviceListen()"},
    {"_ZN35CiTunesDeviceManagerConnectCallBack16AppleDevCallbackEiP11IBaseDevicePv",
     "CiTunesDeviceManagerConnectCallBack::AppleDevCallback(int, IBaseDevice*, void*)"},
    {"_ZN35CiTunesDeviceManagerConnectCallBackC1EPv",
     "CiTunesDeviceManagerConnectCallBack::CiTunesDeviceManagerConnectCallBack(void*)"},
    // Installed applications
    {"_ZN13AMApplication18initWithDictionaryESt3mapINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEN5boost3anyESt4lessIS6_ESaISt4pairIKS6_S8_EEE",
     "AMApplication::initWithDictionary(std::map<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, "
     "std::allocator<char> >, boost::any, std::less<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, "
     "std::allocator<char> > >, std::allocator<std::pair<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, "
     "std::allocator<char> > const, boost::any> > >)"},
    {"_ZNK13AMApplication6appdirB5cxx11Ev", "AMApplication::appdir[abi:cxx11]() const"},
    {"_ZNK13AMApplication11valueForKeyERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
     "AMApplication::valueForKey(std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > const&) const"},
    {"_ZNK13AMApplication11descriptionB5cxx11Ev", "AMApplication::description[abi:cxx11]() const"},
    {"_ZNK13AMApplication4hashEv", "AMApplication::hash() const"},
    {"_ZNK13AMApplication7compareERKS_", "AMApplication::compare(AMApplication const&) const"},
    {"_ZNK13AMApplication7isEqualERKN5boost3anyE",
     "AMApplication::isEqual(boost::any const&) const"},
    {"_ZN13AMApplication12copyWithZoneEPv", "AMApplication::copyWithZone(void*)"},
    {"_ZNK8AMDevice23defaultReturnAttributesB5cxx11Ev",
     "AMDevice::defaultReturnAttributes[abi:cxx11]() const"},
    {"_ZN8AMDevice21installedApplicationsEv", "AMDevice::installedApplications()"},
    {"_ZN19AMInstallationProxy10lookupTypeERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEES9_",
     "AMInstallationProxy::lookupType(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&, "
     "std::optional<std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > > const&)"},
    {"_ZN19AMInstallationProxy13removeArchiveERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AMInstallationProxy::removeArchive(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN19AMInstallationProxy14browseFilteredERKSt8functionIFbRK13AMApplicationEE",
     "AMInstallationProxy::browseFiltered(std::function<bool (AMApplication const&)> const&)"},
    {"_ZN19AMInstallationProxy15archivedAppInfoB5cxx11Ev",
     "AMInstallationProxy::archivedAppInfo[abi:cxx11]()"},
    {"_ZN19AMInstallationProxy16initWithAMDeviceER8AMDevice",
     "AMInstallationProxy::initWithAMDevice(AMDevice&)"},
    {"_ZN19AMInstallationProxy20archivedAppBundleIdsB5cxx11Ev",
     "AMInstallationProxy::archivedAppBundleIds[abi:cxx11]()"},
    {"_ZN19AMInstallationProxy6browseERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AMInstallationProxy::browse(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN19AMInstallationProxy7archiveERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEEbbb",
     "AMInstallationProxy::archive(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&, bool, bool, bool)"},
    {"_ZN19AMInstallationProxy7installERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AMInstallationProxy::install(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN19AMInstallationProxy7restoreERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AMInstallationProxy::restore(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN19AMInstallationProxy7upgradeERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEES9_",
     "AMInstallationProxy::upgrade(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&, "
     "std::optional<std::__cxx11::basic_string<char, std::char_traits<char>, "
     "std::allocator<char> > > const&)"},
    {"_ZN19AMInstallationProxy9uninstallERKSt8optionalINSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEE",
     "AMInstallationProxy::uninstall(std::optional<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > > const&)"},
    {"_ZN8AMDevice34newAMInstallationProxyWithDelegateEP8AMTarget",
     "AMDevice::newAMInstallationProxyWithDelegate(AMTarget*)"},
    {"_ZN8AMDevice26installedApplicationWithIdERKNSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEE",
     "AMDevice::installedApplicationWithId(std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&)"},
};

void PrintTo(const Export& e, std::ostream* os) { *os << e.symbol; }

class Exports : public ::testing::TestWithParam<Export> {};

TEST_P(Exports, AreFoundByName) {
  void* library = dlopen(QX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  const Export& e = GetParam();
  EXPECT_NE(dlsym(library, e.symbol), nullptr) << e.symbol << ": " << dlerror();
  if (e.cxxSignature != nullptr) {
    int status = 0;
    char* readable = abi::__cxa_demangle(e.symbol, nullptr, nullptr, &status);
    ASSERT_EQ(status, 0) << e.symbol;
    EXPECT_EQ(std::string(readable), e.cxxSignature);
    std::free(readable);
  }
}

// The function's name; an overload after the first gets its place among the overloads.
std::string BaseName(const char* symbol) {
  std::string name;
  int status = 0;
  char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  const std::string text = status == 0 ? readable : symbol;
  std::free(readable);
  for (char c : text) {
    if (c == '(' || c == '[') break;
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Library, Exports, ::testing::ValuesIn(kExports),
                         [](const ::testing::TestParamInfo<Export>& info) {
                           const std::string name = BaseName(info.param.symbol);
                           int earlier = 0;
                           for (size_t i = 0; i < info.index; ++i)
                             earlier += BaseName(kExports[i].symbol) == name;
                           return earlier == 0 ? name : name + "_" + std::to_string(earlier + 1);
                         });

}  // namespace
