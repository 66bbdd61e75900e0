// Fuzz target for the XML parser. The test binary runs it over
// deterministic inputs; a libFuzzer build is
//   clang++ -std=c++20 -fsanitize=fuzzer,address -DZEP_LIBFUZZER -Icore/source $(pkg-config --cflags Qt6Core)
//       core/tests/fuzz/ZEPXMLParserFuzz.cpp -Lbuild/core -lZEPCore $(pkg-config --libs Qt6Core) -o xml_fuzz
#include "foundation/archives/ZEPXMLParser.h"
#include "fuzz/ZEPFuzzEntry.h"

#include <cstdint>
#include <cstdlib>

// Parses one input with the two root kinds and a typical set of container,
// list and ignored elements; a parse that succeeds gives a container.
int ZEPXMLParserFuzzOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (auto rootClass : {ZEPXMLParser::RootClass::Unset, ZEPXMLParser::RootClass::Dictionary}) {
        ZEPXMLParser parser;
        parser.setRootClass(rootClass);
        parser.setDictionaryElements({QStringLiteral("TRACK"), QStringLiteral("e")});
        parser.setArrayElements({QStringLiteral("TRACK_LIST"), QStringLiteral("list")});
        parser.setIgnoredElements({QStringLiteral("skip")});
        parser.setMakeKeysLowercase(rootClass == ZEPXMLParser::RootClass::Dictionary);
        ZEPErrorRef error;
        const QVariant root = parser.objectForData(bytes, &error);
        if (!error && root.isValid() && root.typeId() != QMetaType::QVariantMap
            && root.typeId() != QMetaType::QVariantList)
            std::abort();
    }
    return 0;
}

ZEP_LIBFUZZER_ENTRY(ZEPXMLParserFuzzOneInput)
