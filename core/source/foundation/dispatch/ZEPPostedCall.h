#pragma once

#include <type_traits>
#include <utility>

// Whether this file is built with ThreadSanitizer (GCC and clang say it
// their own ways).
#if defined(__SANITIZE_THREAD__)
#define ZEP_POSTED_CALL_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEP_POSTED_CALL_UNDER_TSAN 1
#endif
#endif
#ifndef ZEP_POSTED_CALL_UNDER_TSAN
#define ZEP_POSTED_CALL_UNDER_TSAN 0
#endif

#if ZEP_POSTED_CALL_UNDER_TSAN
extern "C" void __tsan_acquire(void *address);
extern "C" void __tsan_release(void *address);
#endif

/*
    A call posted through Qt's event queue to the thread of a context
    object, from any thread:

        QMetaObject::invokeMethod(context, ZEPPostedCall([this] { update(); }), Qt::QueuedConnection);

    The posted event's copy of the call is written on the posting thread
    and read where it runs; Qt's queue orders the two with its own lock,
    which ThreadSanitizer cannot see (Qt is not instrumented), so it took
    the call's captures for a race. Under ThreadSanitizer every copy
    releases once it is made (the copy inside the posted event is the last
    one the posting thread makes), and the call acquires before it runs
    or is destroyed, where the event is handled or dropped. In any other
    build it is the call and nothing more.
*/
template <typename Call>
class ZEPPostedCall
{
public:
    explicit ZEPPostedCall(Call call) : call_(std::move(call)) { handedOver(); }
    ZEPPostedCall(const ZEPPostedCall &other) : call_(other.call_) { handedOver(); }
    ZEPPostedCall(ZEPPostedCall &&other) noexcept(std::is_nothrow_move_constructible_v<Call>)
        : call_(std::move(other.call_))
    {
        handedOver();
    }
    ZEPPostedCall &operator=(const ZEPPostedCall &) = delete;
    ZEPPostedCall &operator=(ZEPPostedCall &&) = delete;
    ~ZEPPostedCall() { takenOver(); }

    void operator()()
    {
        takenOver();
        call_();
    }

private:
    void handedOver()
    {
#if ZEP_POSTED_CALL_UNDER_TSAN
        __tsan_release(this);
#endif
    }
    void takenOver()
    {
#if ZEP_POSTED_CALL_UNDER_TSAN
        __tsan_acquire(this);
#endif
    }

    Call call_;
};
