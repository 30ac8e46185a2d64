#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane
{
// A set of immutable values that every caller asking for an equal one shares: acquire returns the live value that
// matches, or builds one, and a value is freed when its last user lets go of it. Values are built under the cache's
// lock, so threads that ask for the same value at once build it once. Acquiring and releasing lock and allocate:
// never on the audio thread.
template <typename Value> class SharedValueCache
{
public:
    using Pointer = std::shared_ptr<const Value>;

    // hash narrows the search; matches (const Value&) decides equality; make () returns a std::unique_ptr<Value>
    // built when no live value matches.
    template <typename Matches, typename Make> Pointer acquire(std::size_t hash, Matches&& matches, Make&& make)
    {
        // Declared before the lock, so released after it: dropping the last reference to a value takes the lock.
        std::vector<Pointer> others;
        const std::lock_guard<std::mutex> lock(registry->mutex);

        for (const auto& entry : registry->entries)
        {
            if (entry.hash != hash)
                continue;

            if (auto value = entry.value.lock())
            {
                if (matches(*value))
                    return value;
                others.push_back(std::move(value));
            }
        }

        std::unique_ptr<Value> made = make();
        const Value* const address = made.get();
        Pointer shared(made.release(),
                       [registry = registry](const Value* value)
                       {
                           registry->erase(value);
                           delete value;
                       });
        registry->entries.push_back({hash, shared, address});
        return shared;
    }

    // Values alive in the cache.
    std::size_t size() const
    {
        const std::lock_guard<std::mutex> lock(registry->mutex);
        return registry->entries.size();
    }

private:
    struct Entry
    {
        std::size_t hash;
        std::weak_ptr<const Value> value;
        const Value* address; // identifies the entry to its value's deleter
    };

    // Shared with every value's deleter, so a value that outlives the cache (a static torn down first) still finds it.
    struct Registry
    {
        std::mutex mutex;
        std::vector<Entry> entries;

        void erase(const Value* value)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            for (auto it = entries.begin(); it != entries.end(); ++it)
            {
                if (it->address == value)
                {
                    entries.erase(it);
                    return;
                }
            }
        }
    };

    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
};
} // namespace orvane
