#include "framework/CCFadeThread.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "base/CCMsg.h"
#include "framework/CCPageObject.h"
#include "platform/Clock.h"

CCFadeThread::CCFadeThread(CCCriticalSection* managerLock, Clock clock)
    : ManagerLock(managerLock), Now(clock ? clock : &platform::NowMs) {
    Running.store(1);
    Thread = std::thread([this] { ThreadMain(); });
}

CCFadeThread::~CCFadeThread() {
    Shutdown();
}

void CCFadeThread::Shutdown() {
    Stop.store(true);
    Wake.Set();
    // The thread is always joined before anything it uses goes: a bounded wait would free the
    // records and the lock under a thread that may still be drawing.
    if (Thread.joinable())
        Thread.join();
    Running.store(0);
    CCAutoLock lock(Lock);
    Records.clear();
    Pending.clear();
}

int32_t CCFadeThread::DurationFor(uint32_t distance, uint32_t speed) {
    const uint64_t duration = static_cast<uint64_t>(distance) * speed / 10;
    return static_cast<int32_t>(
        std::min<uint64_t>(duration, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}

uint8_t CCFadeThread::CurrentAlpha(const FadeRecord& record, uint32_t now) {
    if (record.Duration <= 0)
        return record.TargetAlpha;
    const uint32_t elapsed = now - record.StartTime;
    if (elapsed > static_cast<uint32_t>(record.Duration))
        return record.TargetAlpha;
    const int64_t span = static_cast<int64_t>(record.TargetAlpha) - record.StartAlpha;
    const int64_t alpha =
        record.StartAlpha + span * static_cast<int64_t>(elapsed) / record.Duration;
    return static_cast<uint8_t>(std::clamp<int64_t>(alpha, 0, 255));
}

void CCFadeThread::Start(CCPageObject* object, uint8_t target, uint32_t speed, uint16_t code) {
    if (!object || Suspended.load())
        return;
    {
        CCAutoLock lock(Lock);
        RemoveRecord(object);
        if (!object->Fading)
            object->SetFading(true);
        FadeRecord record;
        record.StartTime = Now();
        record.Object = object;
        record.StartAlpha = object->Alpha;
        record.TargetAlpha = target;
        record.Code = code;
        const uint32_t distance =
            static_cast<uint32_t>(std::abs(static_cast<int32_t>(target) - object->Alpha));
        record.Duration = DurationFor(distance, speed);
        record.NoChange = record.StartAlpha == target ? 1 : 0;
        record.Serial = NextSerial++;
        Records.push_back(record);
    }
    Wake.Set();
}

bool CCFadeThread::RemoveRecord(CCPageObject* object) {
    CCAutoLock lock(Lock);
    // A completion already due for the object goes too: it would reach an object that left.
    std::erase_if(Pending, [object](const Completion& c) { return c.Object == object; });
    auto it = std::find_if(Records.begin(), Records.end(),
                           [object](const FadeRecord& r) { return r.Object == object; });
    if (it == Records.end())
        return false;
    Records.erase(it);
    return true;
}

bool CCFadeThread::Remove(CCPageObject* object) {
    CCAutoLock lock(Lock);
    if (RemoveRecord(object))
        return true;
    // Depth first, in child order: the first descendant that has a record.
    struct Walker {
        CCFadeThread* Engine;
        bool Visit(CCPageObject* parent) {
            for (CCPageObject* child = parent->FirstChild; child; child = child->NextSibling) {
                if (Engine->RemoveRecord(child) || Visit(child))
                    return true;
            }
            return false;
        }
    };
    return Walker{this}.Visit(object);
}

void CCFadeThread::Clear() {
    CCAutoLock lock(Lock);
    Records.clear();
    Pending.clear();
}

void CCFadeThread::SetSuspended(bool suspended) {
    if (suspended) {
        CCAutoLock manager(ManagerLock);
        CCAutoLock lock(Lock);
        Clear();
        Suspended.store(true);
    } else {
        Suspended.store(false);
    }
}

bool CCFadeThread::HasRecord(const CCPageObject* object) {
    CCAutoLock lock(Lock);
    return std::any_of(Records.begin(), Records.end(),
                       [object](const FadeRecord& r) { return r.Object == object; });
}

size_t CCFadeThread::RecordCount() {
    CCAutoLock lock(Lock);
    return Records.size();
}

bool CCFadeThread::FindLive(const FadeRecord& record) {
    return std::any_of(Records.begin(), Records.end(),
                       [&record](const FadeRecord& r) { return r.Serial == record.Serial; });
}

void CCFadeThread::EraseLive(const FadeRecord& record) {
    std::erase_if(Records, [&record](const FadeRecord& r) { return r.Serial == record.Serial; });
}

uint32_t CCFadeThread::Step(const FadeRecord& record, uint32_t now, bool& finished) {
    CCPageObject* object = record.Object;
    const uint8_t alpha = CurrentAlpha(record, now);
    // A record ends when its time is over, whatever else has set the object's alpha meanwhile.
    finished = alpha == record.TargetAlpha;
    if (record.NoChange) {
        object->Invalidate(true);
        return CEvent::Infinite;
    }
    if (object->Alpha != alpha) {
        object->Alpha = alpha;
        object->Invalidate(true);
    }
    if (finished)
        return CEvent::Infinite;
    const int64_t span = std::abs(static_cast<int64_t>(record.TargetAlpha) - record.StartAlpha);
    const int64_t steps = std::abs(static_cast<int64_t>(alpha) - record.StartAlpha) + 1;
    // Rounded up, so that the alpha has moved on when the thread wakes: rounding down would wake
    // it up to a millisecond early, for a pass with nothing to do.
    const int64_t due = (steps * record.Duration + span - 1) / span;
    const int64_t elapsed = static_cast<uint32_t>(now - record.StartTime);
    const int64_t wait = due - elapsed;
    return wait > 0 ? static_cast<uint32_t>(std::min<int64_t>(wait, CEvent::Infinite - 1)) : 0;
}

uint32_t CCFadeThread::RunPass() {
    CCAutoLock manager(ManagerLock);
    uint32_t timeout = CEvent::Infinite;
    // A step draws, and a completion handler may start and stop fades or remove objects, so the
    // pass walks a copy, checks under the lock that each record is still the live one before it
    // touches its object, and runs the handlers after the walk.
    std::vector<FadeRecord> snapshot;
    {
        CCAutoLock lock(Lock);
        snapshot = Records;
    }
    const uint32_t now = Now();
    for (const FadeRecord& record : snapshot) {
        {
            CCAutoLock lock(Lock);
            if (!FindLive(record))
                continue;
        }
        bool finished = false;
        const uint32_t wait = Step(record, now, finished);
        CCAutoLock lock(Lock);
        if (!FindLive(record))
            continue;
        timeout = std::min(timeout, wait);
        if (finished) {
            EraseLive(record);
            if (record.Object->Fading)
                record.Object->SetFading(false);
            if (record.Code != 0)
                Pending.push_back({record.Object, record.Code});
        }
    }
    for (;;) {
        Completion done{};
        {
            CCAutoLock lock(Lock);
            if (Pending.empty())
                break;
            done = Pending.front();
            Pending.erase(Pending.begin());
        }
        CCMsg message(done.Code);
        done.Object->DispatchToTree(&message);
    }
    // Fades that a handler started have their first step due at once.
    CCAutoLock lock(Lock);
    for (const FadeRecord& record : Records) {
        if (std::none_of(snapshot.begin(), snapshot.end(),
                         [&record](const FadeRecord& r) { return r.Serial == record.Serial; }))
            timeout = 0;
    }
    return timeout;
}

void CCFadeThread::ThreadMain() {
    uint32_t timeout = CEvent::Infinite;
    while (!Stop.load()) {
        Wake.Wait(timeout);
        if (Stop.load())
            break;
        timeout = RunPass();
    }
    Running.store(0);
}
