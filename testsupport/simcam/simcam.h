/*
 * Control interface of the simulated V4L2 camera (libsimcam.so, an LD_PRELOAD
 * library for tests). See README.md beside this file for the full list of
 * commands and environment variables.
 *
 * The library is preloaded, not linked: call it through the inline helpers
 * below, which look the functions up at run time and answer -1 when the
 * library is not loaded.
 *
 * Commands are text lines, "[DEVICE] COMMAND [ARGS]". Without a DEVICE
 * (for example "/dev/video0") a command applies to every simulated device.
 *   truncate N          the next N frames report half of their JPEG as bytesused
 *   oversize N          the next N frames report bytesused = buffer length + 4096
 *   badindex N          the next N VIDIOC_DQBUF report an index outside the granted
 *                       buffers (the frame's own buffer goes back to the queue)
 *   eintr-select N      the next N select/pselect/poll/ppoll calls that watch the
 *                       device fail with EINTR
 *   eintr-ioctl N       the next N ioctls on the device fail with EINTR
 *   fail NAME ERRNO [N] ioctl NAME (QUERYCAP, S_FMT, REQBUFS, DQBUF, ... or "mmap")
 *                       fails with ERRNO (name like EIO, or a number) N times,
 *                       or until "fail NAME 0" when N is left out
 *   stall | resume      stop / restart producing frames (select times out)
 *   unplug | plug       the camera is pulled out: open descriptors report
 *                       POLLERR and ENODEV for ever, new opens get ENOENT; plug
 *                       lets new opens succeed again
 *   nostreaming 0|1     VIDIOC_QUERYCAP without V4L2_CAP_STREAMING
 *   nocapture 0|1       VIDIOC_QUERYCAP without V4L2_CAP_VIDEO_CAPTURE
 *   openfail ERRNO|0    open() of the device fails with ERRNO
 *   noaccess 0|1        access(R_OK|W_OK) of the device fails with EACCES
 *   maxbuffers N        VIDIOC_REQBUFS grants at most N buffers (0: none; default 8)
 *   zerobuffers 0|1     same as maxbuffers 0 / maxbuffers 8
 *   nohuffman 0|1       MJPG frames without DHT segments
 *   picture [PATH]      every MJPG frame is this file (a real camera frame);
 *                       without PATH the synthetic page again
 *   metadata 0|1        the node is a UVC metadata node (no video capture)
 *   control PATH        follow another control file (see SIMCAM_CONTROL)
 *   reset               back to a healthy, plugged device with no faults
 */
#ifndef SIMCAM_H
#define SIMCAM_H

#include <dlfcn.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Applies one command line (or several separated by ';' or newlines).
 * Answers 0, or -1 when a command is not understood. */
int simcam_command(const char* commands);

/* Reads a counter or a setting of a device (NULL: the first device):
 *   "open_files"       descriptors of the device currently open
 *   "last_open_flags"  the flags of the last open() of the device
 *   "mapped"           buffer mappings of the device currently in place
 *   "buffers"          buffers granted by the last VIDIOC_REQBUFS
 *   "streaming"        1 between STREAMON and STREAMOFF
 *   "frames"           frames produced into queued buffers
 *   "dropped"          frames due while no buffer was queued
 *   "dqbuf", "qbuf"    successful dequeues and queues
 *   "width", "height", "fps", "fourcc", "present"
 * Answers -1 for an unknown device or key. */
long long simcam_query(const char* device, const char* key);

static inline int simcam_ctl(const char* commands)
{
    typedef int (*fn_t)(const char*);
    fn_t fn = (fn_t)dlsym(RTLD_DEFAULT, "simcam_command");
    return fn ? fn(commands) : -1;
}

static inline long long simcam_get(const char* device, const char* key)
{
    typedef long long (*fn_t)(const char*, const char*);
    fn_t fn = (fn_t)dlsym(RTLD_DEFAULT, "simcam_query");
    return fn ? fn(device, key) : -1;
}

/* Each MJPG frame carries a comment segment right after its SOI marker:
 * "simcam seq=<sequence> done_ns=<CLOCK_MONOTONIC time when the frame was
 * marked done>", for measuring how old a delivered frame is. */
#define SIMCAM_COMMENT_PREFIX "simcam seq="

#ifdef __cplusplus
}
#endif

#endif /* SIMCAM_H */
