/*
 * Keeps camera records in arrival order and matches device change messages against them. Passes
 * applies each selected test to one record, and Add, Mask, Contains and Remove all go through it.
 */
#include "devicelist.h"

#include <algorithm>
#include <string.h>

namespace {
// Copies at most 63 bytes and always ends with a zero. A 70-byte text keeps its first 63 bytes,
// with field[63] zero; a cutName from CutModelName already fits.
void CopyField(char (&field)[64], const QByteArray& text)
{
    const size_t n = std::min<size_t>(static_cast<size_t>(text.size()), sizeof(field) - 1);
    memcpy(field, text.constData(), n);
    field[n] = '\0';
}

bool Passes(const _tag_unit_camera& rec, const DeviceMessage& m, int bits)
{
    if ((bits & DeviceList::Attached) && rec.connect != kCameraAttached)
        return false;
    if ((bits & DeviceList::SameIndex) && rec.index != m.index)
        return false;
    // QByteArray(rec.model) reads up to the zero CopyField wrote, so a record equals the cutName
    // it was copied from.
    if ((bits & DeviceList::SameModel) && m.cutName != QByteArray(rec.model))
        return false;
    if ((bits & DeviceList::SameDevname) && m.cutName != QByteArray(rec.devname))
        return false;
    if ((bits & DeviceList::SameIds) && (rec.vid != m.vid || rec.pid != m.pid))
        return false;
    return true;
}

const int kAllTests = 0x1F;
const int kSameCamera = DeviceList::SameIndex | DeviceList::SameModel | DeviceList::SameIds;
} // namespace

bool DeviceList::Add(const DeviceMessage& m)
{
    // A detached record does not block this: a camera plugged in again gets a new record beside
    // its masked one.
    if (Contains(m, Attached | kSameCamera))
        return false;
    _tag_unit_camera rec;
    rec.id = 0;
    rec.status = kCameraStopped;
    rec.connect = kCameraAttached;
    rec.pid = m.pid;
    rec.vid = m.vid;
    rec.index = m.index;
    CopyField(rec.model, m.cutName);
    CopyField(rec.devname, m.cutName);
    m_records.push_back(rec);
    return true;
}

void DeviceList::Mask(const DeviceMessage& m)
{
    for (_tag_unit_camera& rec : m_records) {
        if (Passes(rec, m, kSameCamera))
            rec.connect = kCameraDetached;
    }
}

bool DeviceList::Contains(const DeviceMessage& m, int bits) const
{
    if ((bits & kAllTests) == 0)
        return false;
    return std::any_of(m_records.begin(), m_records.end(),
                       [&](const _tag_unit_camera& rec) { return Passes(rec, m, bits); });
}

int DeviceList::Remove(const DeviceMessage& m, int bits)
{
    // With no test selected every record passes and all are erased; the rest keep their order.
    const auto end = std::remove_if(m_records.begin(), m_records.end(), [&](const _tag_unit_camera& rec) {
        return Passes(rec, m, bits & kAllTests);
    });
    const int erased = static_cast<int>(m_records.end() - end);
    m_records.erase(end, m_records.end());
    return erased;
}
