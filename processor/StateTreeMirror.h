#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A copy of a live juce::ValueTree that any thread may read, kept in step with the live
    tree as it changes.

    A juce::ValueTree is not thread-safe, and the plug-in's state tree is written on the
    message thread (the parameter-state object's timer, the preset store and menu). A host
    may still ask for the state on another thread; it reads this copy instead, under a
    lock of this object's own, so it never meets a writer of the live tree.

    The copy follows every change synchronously, on the thread that makes it: a property
    change is made at the same place in the copy (the same child indices from the root),
    and a change of structure (a child added, removed or moved, the tree replaced as a
    whole) takes a fresh copy. Listeners follow the live tree when it is assigned, so the
    copy also follows a replaced state.

    Threads: built, destroyed and updated on the thread that writes the live tree (the
    message thread); copy() from any thread. Locks and allocates: never on the audio
    thread.
*/
class StateTreeMirror : private juce::ValueTree::Listener
{
public:
    /** Listens to liveTree, which must outlive this object. */
    explicit StateTreeMirror (juce::ValueTree& liveTree);
    ~StateTreeMirror() override;

    /** A deep copy of the live tree as it stood after its latest change. Any thread. */
    juce::ValueTree copy() const;

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    /** Makes the property's change in the copy; false when the changed tree has no
        place there (then only a whole copy will do). */
    bool copyProperty (const juce::ValueTree& changed, const juce::Identifier& property);
    void copyWholeTree();

    juce::ValueTree& live;
    juce::CriticalSection lock;
    juce::ValueTree mirror; // guarded by lock

    JUCE_DECLARE_NON_COPYABLE (StateTreeMirror)
};
