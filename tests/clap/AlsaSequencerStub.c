/* A stand-in for the ALSA sequencer, preloaded into Qtractor for headless
   sessions: machines without /dev/snd/seq would stop its engine at start-up
   with a modal error. Every call that takes the sequencer handle succeeds and
   reports no clients, no ports and no events; the info records' own
   accessors stay the library's. */

#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

/* The handle type is named as the library names it, so callers' pointers match; only this file
   ever sees inside it. */
typedef struct snd_seq snd_seq_t;
/* Events are never defined here: they only pass through as pointers, and the stub never hands one
   out. */
typedef struct snd_seq_event snd_seq_event_t;

/* One handle for the process: its only content is a pipe that never becomes readable. */
static struct snd_seq
{
    /* The read end becomes the poll descriptor; the write end is never written, so a poll on it
       never reports input. */
    int pipe[2];
    /* Set on the first successful open only, so the pipe is made once per process and every later
       open returns the same handle. */
    int open;
} sequencer = {{-1, -1}, 0};

/* Default visibility keeps each stub in the dynamic symbol table whatever the build's visibility
   setting, so it can stand in for the library's function of the same name. */
#define STUB_EXPORT __attribute__((visibility("default")))

STUB_EXPORT int snd_seq_open(snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void)name;
    (void)streams;
    (void)mode;
    /* Without somewhere to store the handle the call fails as the library does, before any pipe is
       made. */
    if (handle == NULL)
        return -EINVAL;
    /* A failed pipe is reported as out of memory and leaves open at 0, so the next open tries
       again. */
    if (!sequencer.open && pipe(sequencer.pipe) != 0)
        return -ENOMEM;
    sequencer.open = 1;
    *handle = &sequencer;
    return 0;
}

/* Leaves the pipe and the open flag as they are, so a later open reuses them. */
STUB_EXPORT int snd_seq_close(snd_seq_t* handle)
{
    (void)handle;
    return 0;
}

STUB_EXPORT int snd_seq_set_client_name(snd_seq_t* handle, const char* name)
{
    (void)handle;
    (void)name;
    return 0;
}

STUB_EXPORT int snd_seq_client_id(snd_seq_t* handle)
{
    (void)handle;
    /* A fixed id, the same on every call. */
    return 128;
}

/* Port numbers count up from 0 for the whole process; deleting a port does not give its number
   back. */
static int nextPort = 0;

STUB_EXPORT int snd_seq_create_simple_port(snd_seq_t* handle, const char* name, unsigned int caps,
                                           unsigned int type)
{
    (void)handle;
    (void)name;
    (void)caps;
    (void)type;
    return nextPort++;
}

/* Defines an exported function that ignores its arguments and reports success. */
#define SUCCEEDS(function, ...)                                                                              \
    STUB_EXPORT int function(__VA_ARGS__)                                                                    \
    {                                                                                                        \
        return 0;                                                                                            \
    }
/* Defines an exported function that reports no entry; callers walking clients, ports or
   subscribers with the next-style queries stop at the first call. */
#define FINDS_NOTHING(function, ...)                                                                         \
    STUB_EXPORT int function(__VA_ARGS__)                                                                    \
    {                                                                                                        \
        return -ENOENT;                                                                                      \
    }

/* These stubs read none of their parameters. */
#pragma GCC diagnostic ignored "-Wunused-parameter"
SUCCEEDS(snd_seq_delete_simple_port, snd_seq_t* h, int port)
SUCCEEDS(snd_seq_subscribe_port, snd_seq_t* h, const void* info)
SUCCEEDS(snd_seq_unsubscribe_port, snd_seq_t* h, const void* info)
SUCCEEDS(snd_seq_event_output, snd_seq_t* h, snd_seq_event_t* event)
SUCCEEDS(snd_seq_event_output_direct, snd_seq_t* h, snd_seq_event_t* event)
SUCCEEDS(snd_seq_drain_output, snd_seq_t* h)
SUCCEEDS(snd_seq_drop_input, snd_seq_t* h)
SUCCEEDS(snd_seq_drop_output, snd_seq_t* h)
SUCCEEDS(snd_seq_event_input_pending, snd_seq_t* h, int fetch)
SUCCEEDS(snd_seq_set_port_info, snd_seq_t* h, int port, void* info)
SUCCEEDS(snd_seq_alloc_queue, snd_seq_t* h)
SUCCEEDS(snd_seq_free_queue, snd_seq_t* h, int queue)
SUCCEEDS(snd_seq_control_queue, snd_seq_t* h, int queue, int type, int value, snd_seq_event_t* event)
SUCCEEDS(snd_seq_get_queue_status, snd_seq_t* h, int queue, void* status)
SUCCEEDS(snd_seq_get_queue_tempo, snd_seq_t* h, int queue, void* tempo)
SUCCEEDS(snd_seq_set_queue_tempo, snd_seq_t* h, int queue, void* tempo)
SUCCEEDS(snd_seq_set_queue_timer, snd_seq_t* h, int queue, void* timer)
SUCCEEDS(snd_seq_remove_events, snd_seq_t* h, void* condition)
FINDS_NOTHING(snd_seq_query_next_client, snd_seq_t* h, void* info)
FINDS_NOTHING(snd_seq_query_next_port, snd_seq_t* h, void* info)
FINDS_NOTHING(snd_seq_query_port_subscribers, snd_seq_t* h, void* subscribers)
SUCCEEDS(snd_seq_get_any_client_info, snd_seq_t* h, int client, void* info)
SUCCEEDS(snd_seq_get_any_port_info, snd_seq_t* h, int client, int port, void* info)
SUCCEEDS(snd_seq_get_port_info, snd_seq_t* h, int port, void* info)

STUB_EXPORT int snd_seq_event_input(snd_seq_t* handle, snd_seq_event_t** event)
{
    (void)handle;
    /* Clears the caller's event pointer so nothing stale is read, then answers as a non-blocking
       read of an empty queue. */
    if (event != NULL)
        *event = NULL;
    return -EAGAIN;
}

STUB_EXPORT int snd_seq_free_event(snd_seq_event_t* event)
{
    (void)event;
    return 0;
}

STUB_EXPORT int snd_seq_poll_descriptors_count(snd_seq_t* handle, short events)
{
    (void)handle;
    (void)events;
    /* Exactly one descriptor, the one filled in below. */
    return 1;
}

STUB_EXPORT int snd_seq_poll_descriptors(snd_seq_t* handle, struct pollfd* fds, unsigned int space,
                                         short events)
{
    (void)handle;
    /* No room: nothing is written and no descriptor is counted. */
    if (fds == NULL || space < 1)
        return 0;
    /* Zeroes the whole record, so revents starts clear. */
    memset(fds, 0, sizeof(*fds));
    /* The pipe's read end, which stays unreadable, so waiting on it only ever times out. */
    fds[0].fd = sequencer.pipe[0];
    fds[0].events = events;
    return 1;
}
