// "<g>\n" compressed by each format's own tool, for the tests of -z.
#pragma once

#include <string>

struct CompressedDocument {
    const char* format;
    const char* name;
    const char* library;  // the shared library a POSIX build loads for it
    std::string bytes;
    bool onWindows;  // the Windows build reads it too
};

inline const CompressedDocument compressedDocuments[] = {
    {"gzip", "doc.xml.gz", "libz.so.1",
     std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x49\xb7\xe3\x02\x00\xc3\xb7\x31"
                 "\x77\x04\x00\x00\x00",
                 24),
     true},
    {"bzip2", "doc.xml.bz2", "libbz2.so.1.0",
     std::string("\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\x98\xca\xec\x7b\x00\x00\x00\xc9\x00"
                 "\x00\x10\x00\x05\x00\x80\x20\x00\x21\x9a\x68\x33\x4d\x30\xbc\x5d\xc9\x14\xe1"
                 "\x42\x42\x63\x2b\xb1\xec",
                 44),
     false},
    {"xz", "doc.xml.xz", "liblzma.so.5",
     std::string("\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46\x02\x00\x21\x01\x16\x00\x00"
                 "\x00\x74\x2f\xe5\xa3\x01\x00\x03\x3c\x67\x3e\x0a\x00\x55\x03\x41\xf1\xf8\xb1"
                 "\x26\x57\x00\x01\x1c\x04\x6f\x2c\x9c\xc1\x1f\xb6\xf3\x7d\x01\x00\x00\x00\x00"
                 "\x04\x59\x5a",
                 60),
     false},
    {"zstd", "doc.xml.zst", "libzstd.so.1",
     std::string("\x28\xb5\x2f\xfd\x00\x58\x21\x00\x00\x3c\x67\x3e\x0a", 13), false},
};
