/*
 * Moves a buffer one hop through the graph, either pulled or pushed. A pull enters an input bus
 * and goes through its connection to the output bus at the far end, which asks its source to fill
 * the buffer. A push takes the same hops the other way and ends at an input bus's destination.
 * Render targets are called around pulls only, and the target lock keeps their two lists from
 * changing during the calls.
 */
#include "graph/ZEPAudioBus.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"

#include <algorithm>

void ZEPAudioBus::add(std::vector<ZEPAudioRenderTarget *> &set, ZEPAudioRenderTarget *target, std::mutex &lock)
{
    // The search needs no lock because the sets change on one thread; the lock below keeps
    // push_back from moving the elements while a render walks them.
    if (!target || std::find(set.begin(), set.end(), target) != set.end())
        return;
    std::lock_guard guard(lock);
    set.push_back(target);
}

void ZEPAudioBus::remove(std::vector<ZEPAudioRenderTarget *> &set, ZEPAudioRenderTarget *target, std::mutex &lock)
{
    auto found = std::find(set.begin(), set.end(), target);
    if (found == set.end())
        return;
    // Once the lock is taken no render is walking this set, and after the erase none will call the
    // target from it.
    std::lock_guard guard(lock);
    set.erase(std::remove(set.begin(), set.end(), target), set.end());
}

void ZEPAudioBus::addPreRenderTarget(ZEPAudioRenderTarget *target)
{
    add(preRenderTargets_, target, targetLock_);
}

void ZEPAudioBus::addPostRenderTarget(ZEPAudioRenderTarget *target)
{
    add(postRenderTargets_, target, targetLock_);
}

void ZEPAudioBus::removePreRenderTarget(ZEPAudioRenderTarget *target)
{
    remove(preRenderTargets_, target, targetLock_);
}

void ZEPAudioBus::removePostRenderTarget(ZEPAudioRenderTarget *target)
{
    remove(postRenderTargets_, target, targetLock_);
}

void ZEPAudioBus::render(ZEPAudioBufferList &, ZEPAudioStreamRenderInfo &) {}

void ZEPAudioBus::input(ZEPAudioBufferList &, ZEPAudioStreamRenderInfo &) {}

void ZEPAudioBus::callPreRenderTargets(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    // A target must not change this bus's targets from its callback: the mutex is not recursive
    // and is held for the whole loop.
    std::lock_guard guard(targetLock_);
    for (ZEPAudioRenderTarget *target : preRenderTargets_)
        target->willRender(buffer, *this, info);
}

void ZEPAudioBus::callPostRenderTargets(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    std::lock_guard guard(targetLock_);
    for (ZEPAudioRenderTarget *target : postRenderTargets_)
        target->didRender(buffer, *this, info);
}

ZEPAudioInputBus::~ZEPAudioInputBus()
{
    // The connection may since have been given another bus, and then that link is left alone.
    if (ZEPAudioConnection *through = connection(); through && through->inputBus() == this)
        through->setInputBus(nullptr);
}

ZEPAudioOutputBus::~ZEPAudioOutputBus()
{
    if (ZEPAudioConnection *through = connection(); through && through->outputBus() == this)
        through->setOutputBus(nullptr);
}

void ZEPAudioInputBus::render(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    ZEPAudioConnection *through = connection();
    if (!through) {
        buffer.clear();
        return;
    }
    callPreRenderTargets(buffer, info);
    through->render(buffer, info);
    callPostRenderTargets(buffer, info);
}

void ZEPAudioInputBus::input(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    if (destination_)
        destination_->input(buffer, *this, info);
}

void ZEPAudioOutputBus::render(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    if (!source_) {
        buffer.clear();
        return;
    }
    callPreRenderTargets(buffer, info);
    source_->render(buffer, *this, info);
    callPostRenderTargets(buffer, info);
}

void ZEPAudioOutputBus::input(ZEPAudioBufferList &buffer, ZEPAudioStreamRenderInfo &info)
{
    if (ZEPAudioConnection *through = connection())
        through->input(buffer, info);
}
