// Walks arbitrary bytes as the records of one inotify read: every name the
// walk hands out lies inside the bytes, and no record is handed out twice.

#include "util/files/FolderChangeReaderLinux.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/inotify.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    size_t records = 0;
    tarvo::forEachInotifyRecord(bytes, size,
                                [&](const tarvo::InotifyRecord& record)
                                {
                                    ++records;
                                    const auto* first = record.name.data();
                                    if (first < bytes || first + record.name.size() > bytes + size)
                                    {
                                        std::fprintf(stderr, "a name outside the bytes read\n");
                                        std::abort();
                                    }
                                });
    if (records > size / sizeof(inotify_event))
    {
        std::fprintf(stderr, "more records than the bytes can hold\n");
        std::abort();
    }
    return 0;
}
