/*
 * Turns fault text such as slow:1500@next into a FaultSpec and picks the stored specs that hit a
 * given request. ParseFault checks the kind and its argument against kFaultKinds first, then the
 * selector behind the @. FaultPlan::Take compares the stored specs with the number or the
 * classification of one request and removes the one-shot specs that matched. Calling it changes
 * the plan, so it belongs exactly once in the handling of a request.
 */
#include "tools/ampsim/faults.h"

#include <charconv>

namespace vx::ampsim {

namespace {
struct KindEntry {
    std::string_view name;
    FaultKind kind;
    bool takesArg;
    // Used when the text has no argument; a negative value makes the argument mandatory.
    int defaultArg;
};
constexpr KindEntry kFaultKinds[] = {
    {"none", FaultKind::NoReply, false, 0},    {"short", FaultKind::Short, true, 1},
    {"long", FaultKind::Long, true, 1},        {"garbled", FaultKind::Garbled, false, 0},
    {"alarm", FaultKind::Alarm, false, 0},     {"stroke", FaultKind::Stroke, false, 0},
    {"estop", FaultKind::Emergency, false, 0}, {"range", FaultKind::Range, false, 0},
    {"lock", FaultKind::Lock, false, 0},       {"slow", FaultKind::Slow, true, -1},
    {"vanish", FaultKind::Vanish, false, 0},
};

// The number must fill all of s: from_chars takes no leading space or plus sign, and the end
// pointer check rejects text like 5x. On failure out keeps its value.
bool ParseInt(std::string_view s, int lo, int hi, int& out) {
    int v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}
}  // namespace

bool ParseFault(std::string_view text, FaultSpec& out, std::string& error) {
    // Filled locally and copied to out at the very end, so a failed parse leaves the caller's spec
    // as it was.
    FaultSpec f;
    f.text = std::string(text);
    const auto at = text.find('@');
    if (at == std::string_view::npos) {
        error = "fault '" + f.text + "' needs @WHERE (e.g. garbled@5, alarm@status, slow:1500@next)";
        return false;
    }
    std::string_view what = text.substr(0, at);
    std::string_view where = text.substr(at + 1);
    std::string_view argText;
    // Searched only in the part before the @, so a colon in the selector is not taken for an
    // argument.
    const auto colon = what.find(':');
    if (colon != std::string_view::npos) {
        argText = what.substr(colon + 1);
        what = what.substr(0, colon);
    }
    const KindEntry* entry = nullptr;
    for (const auto& e : kFaultKinds)
        if (e.name == what) entry = &e;
    if (!entry) {
        error = "unknown fault '" + std::string(what) +
                "' (none short long garbled alarm stroke estop range lock slow vanish)";
        return false;
    }
    f.kind = entry->kind;
    if (colon != std::string_view::npos) {
        if (!entry->takesArg) {
            error = "fault '" + std::string(what) + "' takes no argument";
            return false;
        }
        const bool slow = f.kind == FaultKind::Slow;
        // A delay of 0 ms is accepted, while cutting or adding 0 bytes is not.
        const int lo = slow ? 0 : 1, hi = slow ? 600000 : 255;
        if (!ParseInt(argText, lo, hi, f.arg)) {
            error = "bad argument '" + std::string(argText) + "' of fault '" + std::string(what) + "' (" +
                    std::to_string(lo) + ".." + std::to_string(hi) + (slow ? " ms)" : " bytes)");
            return false;
        }
    } else if (entry->defaultArg < 0) {
        error = "fault 'slow' needs a delay in ms, e.g. slow:1500@3";
        return false;
    } else {
        f.arg = entry->defaultArg;
    }

    if (where.empty()) {
        error = "fault '" + f.text + "': empty WHERE";
        return false;
    }
    if (where == "next") {
        f.where = FaultSpec::Where::Next;
    } else if (where == "*") {
        f.where = FaultSpec::Where::Every;
        f.repeat = true;
    } else if (where.front() >= '0' && where.front() <= '9') {
        f.where = FaultSpec::Where::Index;
        if (!ParseInt(where, 1, 1 << 30, f.index)) {
            error = "bad request number '" + std::string(where) + "'";
            return false;
        }
    } else {
        // Selectors of this kind may end in *: canned3* loses the star, sets repeat and then
        // matches as canned3. The lone * was handled above.
        f.where = FaultSpec::Where::Kind;
        f.anyKind = false;
        if (where.back() == '*') {
            f.repeat = true;
            where.remove_suffix(1);
        }
        // Plain canned fails this test and goes through KindFromName, leaving cannedRow at 0,
        // which Take reads as any row.
        if (where.size() == 7 && where.substr(0, 6) == "canned" && where[6] >= '1' && where[6] <= '7') {
            f.requestKind = RequestKind::Canned;
            f.cannedRow = where[6] - '0';
        } else if (const auto k = KindFromName(where)) {
            f.requestKind = *k;
        } else {
            error = "unknown request selector '" + std::string(where) +
                    "' (N, next, *, ident, canned, canned1..canned7, excite, status, block, write, other; "
                    "append * for every one)";
            return false;
        }
    }
    out = f;
    return true;
}

std::vector<FaultSpec> FaultPlan::Take(int index, const RequestInfo& info) {
    std::vector<FaultSpec> hit;
    // The iterator moves in one place per path, since erase already returns the element after the
    // removed one. Several specs can hit one request: two with @next both fire on it.
    for (auto it = faults_.begin(); it != faults_.end();) {
        bool match = false;
        switch (it->where) {
        case FaultSpec::Where::Index:
            match = it->index == index;
            break;
        case FaultSpec::Where::Next:
        case FaultSpec::Where::Every:
            match = true;
            break;
        case FaultSpec::Where::Kind:
            match = it->requestKind == info.kind && (it->cannedRow == 0 || it->cannedRow == info.cannedRow);
            break;
        }
        if (!match) {
            ++it;
            continue;
        }
        // Copied before the erase below invalidates the element.
        hit.push_back(*it);
        // A numbered fault stays: after a reset the same position fails again.
        const bool keep = it->repeat || it->where == FaultSpec::Where::Index;
        it = keep ? it + 1 : faults_.erase(it);
    }
    return hit;
}

}  // namespace vx::ampsim
