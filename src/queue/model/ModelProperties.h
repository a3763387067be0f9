#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QVariant>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// Accessors for the model records (queue items, articles, recovery sets).
// Connection threads, writer operations and tool threads read and write these
// records while the main thread shows them, so every single read or write is
// whole: scalars live in std::atomic, every other value is guarded by the
// record's own `lock_` (a `mutable QMutex` that each record declares).
// A getter of a guarded value returns a copy; Qt's implicit sharing keeps that
// cheap for strings, byte arrays and lists.
//
// Each macro ends in private access.

#define MODEL_ATOMIC(Type, name, setter, initial)                                                            \
public:                                                                                                      \
    Type name() const                                                                                        \
    {                                                                                                        \
        return name##_.load();                                                                               \
    }                                                                                                        \
    void setter(Type value)                                                                                  \
    {                                                                                                        \
        name##_.store(value);                                                                                \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    std::atomic<Type> name##_{initial};

#define MODEL_GUARDED(Type, name, setter)                                                                    \
public:                                                                                                      \
    Type name() const                                                                                        \
    {                                                                                                        \
        QMutexLocker locker(&lock_);                                                                         \
        return name##_;                                                                                      \
    }                                                                                                        \
    void setter(const Type& value)                                                                           \
    {                                                                                                        \
        QMutexLocker locker(&lock_);                                                                         \
        name##_ = value;                                                                                     \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    Type name##_{};

// A weak reference: the getter returns a strong reference while the target
// lives, else null.
#define MODEL_WEAK(Type, name, setter)                                                                       \
public:                                                                                                      \
    std::shared_ptr<Type> name() const                                                                       \
    {                                                                                                        \
        QMutexLocker locker(&lock_);                                                                         \
        return name##_.lock();                                                                               \
    }                                                                                                        \
    void setter(const std::shared_ptr<Type>& value)                                                          \
    {                                                                                                        \
        QMutexLocker locker(&lock_);                                                                         \
        name##_ = value;                                                                                     \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    std::weak_ptr<Type> name##_;

// A value most records never set (a job's folders and lists, texts only a
// job shows): kept in a short list of (key, value) pairs that holds only the
// values set, so that a record that sets none, as most of a big job's file
// parts, carries none of them. An empty value is as good as none. `key` is
// a number of the record's own, one per value. The record declares
// `std::vector<std::pair<int, QVariant>> rare_`, guarded by `lock_`.
#define MODEL_RARE(Type, name, setter, key)                                                                  \
public:                                                                                                      \
    Type name() const                                                                                        \
    {                                                                                                        \
        QMutexLocker locker(&lock_);                                                                         \
        return ModelRare::get<Type>(rare_, key);                                                             \
    }                                                                                                        \
    void setter(const Type& value)                                                                           \
    {                                                                                                        \
        QMutexLocker locker(&lock_);                                                                         \
        ModelRare::set(rare_, key, value);                                                                   \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    static constexpr int name##RareKey = key;

namespace ModelRare {

using Values = std::vector<std::pair<int, QVariant>>;

template <typename T> bool isUnset(const T& value)
{
    if constexpr (requires { value.isEmpty(); })
        return value.isEmpty();
    else
        return false;
}

template <typename T> T get(const Values& values, int key)
{
    for (const auto& [k, v] : values) {
        if (k == key) return v.template value<T>();
    }
    return T{};
}

// The value of `key` to change in place, made (empty) when there is none.
// Valid until the next change of `values`.
template <typename T> T& edit(Values& values, int key)
{
    for (auto& [k, v] : values) {
        if (k == key) return *static_cast<T*>(v.data());
    }
    values.emplace_back(key, QVariant::fromValue(T{}));
    return *static_cast<T*>(values.back().second.data());
}

template <typename T> void set(Values& values, int key, const T& value)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it->first != key) continue;
        if (isUnset(value))
            values.erase(it);
        else
            it->second = QVariant::fromValue(value);
        return;
    }
    if (!isUnset(value)) values.emplace_back(key, QVariant::fromValue(value));
}

} // namespace ModelRare
