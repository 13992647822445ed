#pragma once
// A register read straight on a transport, for the tests and benchmarks of a transport on its
// own: the read request, then the reply words. Nothing around them: the program reads only
// through its port, which also proves each reply against the line (the drain before the
// request, bytes behind the reply) and asks doubtful ones again; a test that wants those
// signals asks the transport's strayBeforeRequest() and strayAfterReply() itself.

#include "drive/MinimumZolmarPort.h"
#include "drive/Regid.h"

#include <cstdint>

// The content of 1 word or 2 (is32, low word first), taken unsigned. False, `value`
// unchanged, when the request was not sent or the reply came short (lastError() says why).
inline bool askTransport(MinimumZolmarPort& link, const Regid& regid, int32_t& value, bool is32) {
    // A plain register (or a half, asked as its register) is asked for by writing its number
    // to register 0x3d; an extended or indexed one by the read request for its own code.
    const int32_t id = regid.idWithoutHalf();
    const bool sent = id < 0x100 && !regid.isIndexed() ? link.writeRegister(Regid(0x3d), id, false, false)
                                                       : link.writeRegister(regid, 0, false, false);
    int32_t words[2] = {0, 0};
    const int count = is32 ? 2 : 1;
    if (!sent || link.readWords(regid, words, count) != count) return false;
    value = is32 ? int32_t(uint32_t(words[1]) << 16 | (uint32_t(words[0]) & 0xffffu)) : int32_t(uint32_t(words[0]) & 0xffffu);
    return true;
}
