// SetValue and GetValue of an int and of a string under one key, against a
// std::map<std::string, std::any> doing the same work (AnyMap: the plain map,
// looked up with the caller's text; AnyMapTransparent: the same map with a
// transparent comparator, which looks up without a temporary key), in
// containers of 4, 16 and 64 keys. The key used is the one longer than 24
// characters, the case where a temporary key string has to allocate. Also a
// fresh message's container, made, given "msg" and "ret" and dropped, against a
// fresh shared map. Counter "allocs" is the number of heap allocations per
// operation.
#include <benchmark/benchmark.h>

#include <any>
#include <map>
#include <string>

#include "AllocHooks.h"
#include "MediaMeta.h"

using Vendor::Taluvo::MediaMeta;

namespace {

const char LONG_KEY[] = "media/vendor-specific-long-key";
const std::string SHORT_TEXT = "short text";  // fits the string's own storage

std::string KeyName(int i) {
    return "media/key-" + std::to_string(i);
}

template <typename Store>
void Fill(Store &store, int keys) {
    for (int i = 0; i < keys - 2; ++i) {
        store.Set(KeyName(i).c_str(), i);
    }
    store.Set(LONG_KEY, 1);
    store.Set("media/text", SHORT_TEXT);
}

struct MetaStore {
    std::shared_ptr<MediaMeta> meta = MediaMeta::Create();
    template <typename T>
    bool Set(const char *key, const T &value) {
        return meta->SetValue(key, value);
    }
    template <typename T>
    bool Get(const char *key, T &value) const {
        return meta->GetValue(key, value);
    }
};

// Key is what the map is searched with: the caller's text for the plain map
// (which makes a temporary std::string), a view of it for the transparent one.
template <typename Compare, typename Key>
struct AnyMapStore {
    std::map<std::string, std::any, Compare> map;
    template <typename T>
    bool Set(const char *key, const T &value) {
        auto found = map.find(Key(key));
        if (found == map.end()) {
            map.emplace(key, value);
        } else if (found->second.type() == typeid(T)) {
            found->second = value;
        } else {
            return false;
        }
        return true;
    }
    template <typename T>
    bool Get(const char *key, T &value) const {
        auto found = map.find(Key(key));
        if (found == map.end()) {
            return false;
        }
        const T *held = std::any_cast<T>(&found->second);
        if (held == nullptr) {
            return false;
        }
        value = *held;
        return true;
    }
};

void CountAllocations(benchmark::State &state, size_t before) {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(TaluvoTest::AllocationCount() - before) /
                           static_cast<double>(state.iterations()));
}

template <typename Store>
void SetInt(benchmark::State &state) {
    Store store;
    Fill(store, static_cast<int>(state.range(0)));
    int value = 0;
    const size_t before = TaluvoTest::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Set(LONG_KEY, ++value));
    }
    CountAllocations(state, before);
}

template <typename Store>
void GetInt(benchmark::State &state) {
    Store store;
    Fill(store, static_cast<int>(state.range(0)));
    int value = 0;
    const size_t before = TaluvoTest::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Get(LONG_KEY, value));
        benchmark::DoNotOptimize(value);
    }
    CountAllocations(state, before);
}

template <typename Store>
void SetString(benchmark::State &state) {
    Store store;
    Fill(store, static_cast<int>(state.range(0)));
    const size_t before = TaluvoTest::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Set("media/text", SHORT_TEXT));
    }
    CountAllocations(state, before);
}

template <typename Store>
void GetString(benchmark::State &state) {
    Store store;
    Fill(store, static_cast<int>(state.range(0)));
    std::string value;
    const size_t before = TaluvoTest::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.Get("media/text", value));
        benchmark::DoNotOptimize(value.data());
    }
    CountAllocations(state, before);
}

void ContainsKey(benchmark::State &state) {
    MetaStore store;
    Fill(store, static_cast<int>(state.range(0)));
    const size_t before = TaluvoTest::AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.meta->ContainsKey(LONG_KEY));
    }
    CountAllocations(state, before);
}

// A message's life on one thread: a fresh container gets "msg" (its number),
// then "ret" (what the worker writes), then its last owner drops it; against a
// freshly made shared std::map<std::string, std::any> doing the same.
void FreshMessage(benchmark::State &state) {
    const size_t before = TaluvoTest::AllocationCount();
    for (auto _ : state) {
        std::shared_ptr<MediaMeta> message = MediaMeta::Create();
        message->SetValue("msg", 2u);
        message->SetValue("ret", 0);
        benchmark::DoNotOptimize(message.get());
    }
    CountAllocations(state, before);
}

void FreshAnyMapMessage(benchmark::State &state) {
    const size_t before = TaluvoTest::AllocationCount();
    for (auto _ : state) {
        auto message = std::make_shared<std::map<std::string, std::any>>();
        (*message)["msg"] = 2u;
        (*message)["ret"] = 0;
        benchmark::DoNotOptimize(message.get());
    }
    CountAllocations(state, before);
}

using AnyMap = AnyMapStore<std::less<std::string>, const char *>;
using AnyMapTransparent = AnyMapStore<std::less<>, std::string_view>;

#define SIDE_BY_SIDE(op)                                                                 \
    BENCHMARK_TEMPLATE(op, MetaStore)->Name("MediaMeta/" #op)->Arg(4)->Arg(16)->Arg(64); \
    BENCHMARK_TEMPLATE(op, AnyMap)->Name("AnyMap/" #op)->Arg(4)->Arg(16)->Arg(64);       \
    BENCHMARK_TEMPLATE(op, AnyMapTransparent)->Name("AnyMapTransparent/" #op)->Arg(4)->Arg(16)->Arg(64)

SIDE_BY_SIDE(SetInt);
SIDE_BY_SIDE(GetInt);
SIDE_BY_SIDE(SetString);
SIDE_BY_SIDE(GetString);
BENCHMARK(ContainsKey)->Name("MediaMeta/ContainsKey")->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(FreshMessage)->Name("MediaMeta/FreshMessage");
BENCHMARK(FreshAnyMapMessage)->Name("AnyMap/FreshMessage");

}  // namespace

BENCHMARK_MAIN();
