#pragma once

#include "processors/ZEPMusicalNote.h"

#include <span>

/*
    What a note-driven generator is told by its client (a MIDI or user
    interface layer): notes begin (attack), change (pitch or level, without
    restarting the envelope) and end (release). Performers are monophonic:
    they play the first note given and ignore the others; an empty list
    changes nothing, and `notesEnded` ignores its notes. Called on the
    client's thread, without a lock, while the render thread plays.
*/
class ZEPMusicalNotePerformer
{
public:
    virtual ~ZEPMusicalNotePerformer() = default;

    virtual void notesBegan(std::span<const ZEPMusicalNote> notes) = 0;
    virtual void notesChanged(std::span<const ZEPMusicalNote> notes) = 0;
    virtual void notesEnded(std::span<const ZEPMusicalNote> notes) = 0;
};
