#pragma once

#include <QString>
#include <QStringList>
#include <QtDebug>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

// Class operations a registry keeps nothing of beyond the factory.
struct ZEPNoClassInfo
{};

/*
    Creation by class name, one registry per base class: stored documents
    and descriptions name the class ("class" keys, filter names, pane
    names), and only classes registered under that base can be made from
    them, so a name can never produce an object of another kind.

    ClassInfo holds the class operations callers need without an instance
    (a struct of values or function pointers the base class defines).

    A class registers itself in its own .cpp file:

        ZEP_REGISTER_CLASS(ZEPAudioProcessor, ZEPFaderAudioProcessor)
        ZEP_REGISTER_CLASS_INFO(Filter, FilterInfo, AWeightingFilter, {...})

    Registration happens while the program (or the framework library)
    loads; look-ups may come from any thread afterwards.
*/
template <class Base, class ClassInfo = ZEPNoClassInfo>
class ZEPClassRegistry
{
public:
    using Factory = std::function<std::shared_ptr<Base>()>;

    static ZEPClassRegistry &shared()
    {
        static ZEPClassRegistry registry;
        return registry;
    }

    // Adds a class; a second class of the same name replaces the first,
    // with a warning, since one of the two can then never be made.
    void add(const QString &className, Factory factory, ClassInfo info = {})
    {
        std::lock_guard lock(mutex_);
        if (entries_.count(className) != 0)
            qWarning("class %s registered twice; the later one wins", qPrintable(className));
        entries_.insert_or_assign(className, Entry{std::move(factory), std::move(info)});
    }

    void remove(const QString &className)
    {
        std::lock_guard lock(mutex_);
        entries_.erase(className);
    }

    bool contains(const QString &className) const
    {
        std::lock_guard lock(mutex_);
        return entries_.count(className) != 0;
    }

    // A new instance, or null when no class of that name is registered.
    std::shared_ptr<Base> create(const QString &className) const
    {
        Factory factory;
        {
            std::lock_guard lock(mutex_);
            auto found = entries_.find(className);
            if (found == entries_.end())
                return nullptr;
            factory = found->second.factory;
        }
        return factory();
    }

    // The class operations of a registered class; null when there is none.
    const ClassInfo *info(const QString &className) const
    {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(className);
        return found == entries_.end() ? nullptr : &found->second.info;
    }

    QStringList classNames() const
    {
        std::lock_guard lock(mutex_);
        QStringList names;
        for (const auto &entry : entries_)
            names.append(entry.first);
        return names;
    }

private:
    struct Entry
    {
        Factory factory;
        ClassInfo info;
    };

    ZEPClassRegistry() = default;

    mutable std::mutex mutex_;
    // A node-based map keeps an entry's address while other entries are
    // added, so `info` pointers stay valid; it also keeps names sorted.
    std::map<QString, Entry> entries_;
};

#define ZEP_REGISTRY_CONCAT_INNER(a, b) a##b
#define ZEP_REGISTRY_CONCAT(a, b) ZEP_REGISTRY_CONCAT_INNER(a, b)

#define ZEP_REGISTER_CLASS(Base, Class)                                                                                \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool ZEP_REGISTRY_CONCAT(zepRegistered_, Class) = [] {                                      \
        ZEPClassRegistry<Base>::shared().add(QStringLiteral(#Class), [] { return std::make_shared<Class>(); });        \
        return true;                                                                                                   \
    }();                                                                                                               \
    }

#define ZEP_REGISTER_CLASS_INFO(Base, Info, Class, ...)                                                                \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool ZEP_REGISTRY_CONCAT(zepRegistered_, Class) = [] {                                      \
        ZEPClassRegistry<Base, Info>::shared().add(                                                                    \
            QStringLiteral(#Class), [] { return std::make_shared<Class>(); }, Info __VA_ARGS__);                       \
        return true;                                                                                                   \
    }();                                                                                                               \
    }
