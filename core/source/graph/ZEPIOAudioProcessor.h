#pragma once

#include "graph/ZEPAudioProcessor.h"

/*
    Marks a processor that joins the input side of a graph to its render
    side (playthrough): the stream's initialisation walks stop at it, and
    both walks reach it, so it sees both sides' formats.
*/
class ZEPIOAudioProcessor : public ZEPAudioProcessor
{
    ZEP_PROCESSOR_CLASS(ZEPIOAudioProcessor)
};
