#include "processor/StateTreeMirror.h"

#include <vector>

namespace
{
bool sameNamesInOrder (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.getNumProperties() != b.getNumProperties())
        return false;

    for (int i = 0; i < a.getNumProperties(); ++i)
        if (a.getPropertyName (i) != b.getPropertyName (i))
            return false;

    return true;
}
} // namespace

StateTreeMirror::StateTreeMirror (juce::ValueTree& liveTree)
    : live (liveTree),
      mirror (liveTree.createCopy())
{
    live.addListener (this);
}

StateTreeMirror::~StateTreeMirror()
{
    live.removeListener (this);
}

juce::ValueTree StateTreeMirror::copy() const
{
    const juce::ScopedLock guard (lock);
    return mirror.createCopy();
}

void StateTreeMirror::copyWholeTree()
{
    // Built outside the lock, so a reader waits only for the swap; the old copy goes
    // once the lock is released.
    auto fresh = live.createCopy();

    {
        const juce::ScopedLock guard (lock);
        std::swap (mirror, fresh);
    }
}

void StateTreeMirror::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (! copyProperty (changed, property))
        copyWholeTree();
}

bool StateTreeMirror::copyProperty (const juce::ValueTree& changed, const juce::Identifier& property)
{
    // The child indices from the root down to the changed tree.
    std::vector<int> path;

    for (auto node = changed; node != live;)
    {
        const auto parent = node.getParent();

        if (! parent.isValid())
            return false;

        path.push_back (parent.indexOf (node));
        node = parent;
    }

    const juce::ScopedLock guard (lock);
    auto target = mirror;

    for (auto i = path.rbegin(); i != path.rend() && target.isValid(); ++i)
        target = target.getChild (*i);

    if (! target.isValid() || target.getType() != changed.getType())
        return false;

    // One value changed in place keeps the order of the names. A property added or
    // removed rebuilds the set in the live order, which also holds when listeners hear
    // nested changes out of order.
    if (sameNamesInOrder (target, changed))
    {
        target.setProperty (property, changed.getProperty (property), nullptr);
        return true;
    }

    target.removeAllProperties (nullptr);

    for (int i = 0; i < changed.getNumProperties(); ++i)
    {
        const auto name = changed.getPropertyName (i);
        target.setProperty (name, changed.getProperty (name), nullptr);
    }

    return true;
}

void StateTreeMirror::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    copyWholeTree();
}

void StateTreeMirror::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    copyWholeTree();
}

void StateTreeMirror::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    copyWholeTree();
}

void StateTreeMirror::valueTreeRedirected (juce::ValueTree&)
{
    copyWholeTree();
}
