/* A name server that does not answer, for tests of what waits on a lookup:
   preloaded into a test process (LD_PRELOAD; under Wine into the Linux
   process that runs the Windows program), it takes the C library's
   getaddrinfo. Names under "stall.test" (a name that never exists) take
   TARVO_SLOW_LOOKUP_MS milliseconds (5000 by default) and then fail as an
   unanswered lookup does; every other name goes to the C library at once.

   Loaded, it sets TARVO_SLOW_LOOKUP_ACTIVE in the environment, so a test can
   tell that it runs with it (under Wine this happens before Wine reads the
   environment). The file that TARVO_SLOW_LOOKUP_LOG names (by default
   "slow-lookups.log" beside the library) gets a line "lookup <name>" when a
   stalled lookup begins, so a test can tell that the lookup is under way. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

/* Read once, before main: the tests change the environment while lookups run. */
static char logPath[4096];
static const char defaultLogName[] = "slow-lookups.log";
static long stallMilliseconds = 5000;

static void logLookup(const char* name)
{
    const char* path = logPath;
    if (*path == '\0')
        return;
    const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    char line[512];
    int length = snprintf(line, sizeof line, "lookup %s\n", name);
    if (length < 0)
        length = 0;
    if ((size_t)length >= sizeof line)
    {
        length = (int)sizeof line;
        line[length - 1] = '\n';
    }
    /* One write of a whole line: lines of concurrent lookups never mix. */
    ssize_t written = write(file, line, (size_t)length);
    (void)written;
    close(file);
}

__attribute__((constructor)) static void announceLoaded(void)
{
    const char* path = getenv("TARVO_SLOW_LOOKUP_LOG");
    Dl_info self;
    if (path != NULL && strlen(path) < sizeof logPath)
        strcpy(logPath, path);
    else if (dladdr(defaultLogName, &self) != 0 && self.dli_fname != NULL)
    {
        /* Beside the library: the one name a preload alone can give. */
        const char* slash = strrchr(self.dli_fname, '/');
        const size_t folder = slash == NULL ? 0 : (size_t)(slash - self.dli_fname) + 1;
        if (folder + sizeof defaultLogName <= sizeof logPath)
        {
            memcpy(logPath, self.dli_fname, folder);
            memcpy(logPath + folder, defaultLogName, sizeof defaultLogName);
        }
    }
    const char* milliseconds = getenv("TARVO_SLOW_LOOKUP_MS");
    if (milliseconds != NULL && *milliseconds != '\0')
        stallMilliseconds = strtol(milliseconds, NULL, 10);
    setenv("TARVO_SLOW_LOOKUP_ACTIVE", "1", 1);
}

static int stalls(const char* name)
{
    static const char zone[] = "stall.test";
    const size_t zoneLength = sizeof zone - 1;
    if (name == NULL)
        return 0;
    const size_t length = strlen(name);
    if (length == zoneLength)
        return strcasecmp(name, zone) == 0;
    return length > zoneLength && name[length - zoneLength - 1] == '.' &&
           strcasecmp(name + length - zoneLength, zone) == 0;
}

static void stall(void)
{
    struct timespec left = {stallMilliseconds / 1000, (stallMilliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    if (stalls(node))
    {
        logLookup(node);
        stall();
        return EAI_AGAIN;
    }
    typedef int (*Lookup)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    /* Looked up by whichever thread comes first; they all find the same. */
    static Lookup next = NULL;
    Lookup found = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (found == NULL)
    {
        void* symbol = dlsym(RTLD_NEXT, "getaddrinfo");
        memcpy(&found, &symbol, sizeof found); /* C has no cast from data to function pointers */
        __atomic_store_n(&next, found, __ATOMIC_RELEASE);
    }
    return found == NULL ? EAI_FAIL : found(node, service, hints, result);
}
