// The record of one attached camera, as the device manager lists it.
#pragma once

struct camerainfo
{
    char action[64];    // "add" in the online list, "remove" in the lost list
    char devPath[64];   // DEVNAME, a /dev/videoN path
    char modelName[64]; // ID_MODEL, cut to 63 bytes on a character boundary
    int vid;
    int pid;
    int openFlag; // 1 while the camera is open
    int camId;
};
