/*
 * Stores and finds register values in two maps, one per width. Storing and finding both reduce the
 * regid to its whole-register key first, so a half meets the entry of its whole register, and the
 * width stored first decides which setter can still change it.
 */
#include "drive/RegisterMaps.h"

void RegisterMaps::clear() {
    values16.clear();
    values32.clear();
    types.clear();
    origins32.clear();
    unread.clear();
    unreadWhy.clear();
}

Regid RegisterMaps::wholeRegisterKey(const Regid& regid) {
    Regid key(regid.idWithoutHalf());
    if (regid.isIndexed()) {
        key.setIndexed(true);
        key.setIndex(regid.index());
    }
    return key;
}

void RegisterMaps::set16(const Regid& regid, uint16_t value) {
    Regid key = wholeRegisterKey(regid);
    if (values32.count(key)) return;
    values16[key] = value;
}

void RegisterMaps::set32(const Regid& regid, uint32_t value) {
    Regid key = wholeRegisterKey(regid);
    if (values16.count(key)) return;
    values32[key] = value;
}

bool RegisterMaps::find(const Regid& regid, uint32_t& value) const {
    Regid key = wholeRegisterKey(regid);
    // The 16-bit map is asked first, so it wins should the public maps, filled directly, hold a
    // key in both.
    if (auto it = values16.find(key); it != values16.end()) {
        value = it->second;
        return true;
    }
    if (auto it = values32.find(key); it != values32.end()) {
        value = it->second;
        return true;
    }
    return false;
}
