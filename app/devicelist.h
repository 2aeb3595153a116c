// The cameras the camera library has reported, in order of arrival, and the
// matching of device change messages against them. Used on the GUI thread
// only, under the window's device lock.
#pragma once

#include <vector>

#include "devicemessage.h"
#include "mainwindowtypes.h"

class DeviceList
{
public:
    // Tests a record passes, selected by the bits of Contains and Remove.
    enum Test
    {
        Attached = 0x01,
        SameIndex = 0x02,
        SameModel = 0x04,
        SameDevname = 0x08,
        SameIds = 0x10,
    };

    // An attached record with the message's index, model, vid and pid is not
    // added twice; answers whether a record was added.
    bool Add(const DeviceMessage& m);
    // Marks every record with the message's index, model, vid and pid as
    // detached; they stay listed until the next switch removes them.
    void Mask(const DeviceMessage& m);
    // Whether a record passes every test that bits selects; no test selected
    // matches nothing.
    bool Contains(const DeviceMessage& m, int bits) const;
    // Erases every record passing the selected tests; answers how many.
    int Remove(const DeviceMessage& m, int bits);

    std::vector<_tag_unit_camera>& records() { return m_records; }
    const std::vector<_tag_unit_camera>& records() const { return m_records; }

private:
    std::vector<_tag_unit_camera> m_records;
};
