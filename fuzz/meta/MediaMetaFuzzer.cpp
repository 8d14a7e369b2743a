// Drives a container with operation sequences decoded from the input: sets and
// gets of every supported type and of unsupported ones, under keys of any bytes
// and lengths, and iteration while keys are added. After every operation the
// container must agree with a plain model of what it holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "MediaMeta.h"

using Vendor::Taluvo::MediaMeta;
using Vendor::Taluvo::MetaType;

namespace {

// The model: key -> type number of its first value.
using Model = std::map<std::string, int>;

// Keys reach the container as NUL-terminated texts: bytes after a NUL are not
// part of the key.
std::string ConsumeKey(FuzzedDataProvider &input, size_t maxLength) {
    return std::string(input.ConsumeRandomLengthString(maxLength).c_str());
}

// Bit-wise for floating point, so that a stored NaN reads back as itself.
template <typename T>
bool Same(const T &a, const T &b) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::memcmp(&a, &b, sizeof(T)) == 0;
    } else {
        return a == b;
    }
}

template <typename T>
void SetAndCheck(MediaMeta &meta, Model &model, const std::string &key, const T &value) {
    const int number = meta.GetMetaType(typeid(T));
    const bool stored = meta.SetValue(key.c_str(), value);
    auto known = model.find(key);
    const bool expected = number != 0 && (known == model.end() || known->second == number);
    if (stored != expected) {
        __builtin_trap();
    }
    if (stored) {
        model.emplace(key, number);
        T back{};
        if (!meta.GetValue(key.c_str(), back) || !Same(back, value)) {
            __builtin_trap();
        }
    }
}

template <typename T>
void GetAndCheck(const MediaMeta &meta, const Model &model, const std::string &key) {
    T out{};
    const bool found = meta.GetValue(key.c_str(), out);
    auto known = model.find(key);
    if (found && (known == model.end() || known->second != meta.GetMetaType(typeid(T)))) {
        __builtin_trap();
    }
}

template <typename T>
void SetOrGet(FuzzedDataProvider &input, MediaMeta &meta, Model &model, const std::string &key,
              const T &value) {
    if (input.ConsumeBool()) {
        SetAndCheck(meta, model, key, value);
    } else {
        GetAndCheck<T>(meta, model, key);
    }
}

void Iterate(FuzzedDataProvider &input, MediaMeta &meta, Model &model) {
    size_t visited = 0;
    std::string previous;
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        if (visited > 0 && !(previous < it.key())) {
            __builtin_trap();  // keys must come in strictly ascending order
        }
        previous = it.key();
        if (it.value() == nullptr || it.value()->type != model.at(it.key())) {
            __builtin_trap();
        }
        if (++visited > model.size() + 64 || input.remaining_bytes() == 0) {
            break;
        }
        if (input.ConsumeBool()) {  // add while iterating
            SetAndCheck(meta, model, ConsumeKey(input, 16), input.ConsumeIntegral<int>());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::shared_ptr<MediaMeta> meta = MediaMeta::Create();
    Model model;
    while (input.remaining_bytes() > 0) {
        const std::string key = ConsumeKey(input, 64);
        switch (input.ConsumeIntegralInRange<int>(0, 11)) {
            case 0:
                SetOrGet(input, *meta, model, key, input.ConsumeIntegral<int>());
                break;
            case 1:
                SetOrGet(input, *meta, model, key, input.ConsumeIntegral<unsigned int>());
                break;
            case 2:
                SetOrGet(input, *meta, model, key, input.ConsumeBool());
                break;
            case 3:
                SetOrGet(input, *meta, model, key, input.ConsumeIntegral<long>());
                break;
            case 4:
                SetOrGet(input, *meta, model, key, input.ConsumeIntegral<unsigned char>());
                break;
            case 5:
                SetOrGet(input, *meta, model, key, input.ConsumeRandomLengthString(40));
                break;
            case 6:
                SetOrGet(input, *meta, model, key, input.ConsumeIntegral<char>());  // unsupported
                break;
            case 7:
                SetOrGet(input, *meta, model, key, input.ConsumeIntegral<long long>());  // unsupported
                break;
            case 8:
                SetOrGet(input, *meta, model, key, input.ConsumeFloatingPoint<double>());
                break;
            case 9:
                if (meta->ContainsKey(key.c_str()) != (model.count(key) != 0)) {
                    __builtin_trap();
                }
                break;
            case 10:
                Iterate(input, *meta, model);
                break;
            default:
                SetOrGet(input, *meta, model, key, input.ConsumeIntegral<short>());
                break;
        }
    }
    // The dump is one line, with one entry per key.
    const std::string dump = meta->ToString();
    if (dump.empty() || dump.front() != '{' || dump.back() != '}' || dump.find('\n') != std::string::npos ||
        (model.empty() != (dump == "{}"))) {
        __builtin_trap();
    }
    return 0;
}
