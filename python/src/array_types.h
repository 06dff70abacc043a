// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NumPy dtypes to the sample types of sample_types.h, and the array checks
// shared by the one-shot and the streaming calls.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace binding {

namespace py = pybind11;

template <typename T> struct TypeTag {
    using type = T;
};

template <typename T> bool is_dtype(const py::dtype &dtype) {
    return py::detail::npy_api::get().PyArray_EquivTypes_(dtype.ptr(),
                                                          py::dtype::of<T>().ptr()) != 0;
}

// Calls f(TypeTag<T>{}) for the sample type of dtype; what names the array
// or argument in the TypeError for any other dtype.
template <typename F> decltype(auto) visit_dtype(const py::dtype &dtype, const char *what, F &&f) {
    if (is_dtype<int16_t>(dtype))
        return f(TypeTag<int16_t>{});
    if (is_dtype<int32_t>(dtype))
        return f(TypeTag<int32_t>{});
    if (is_dtype<float>(dtype))
        return f(TypeTag<float>{});
    if (is_dtype<double>(dtype))
        return f(TypeTag<double>{});
    throw py::type_error(std::string(what) + " has dtype " + std::string(py::str(py::handle(dtype))) +
                         "; use int16, int32, float32 or float64 (native byte order)");
}

// The array as C-contiguous memory: itself when it is, else a copy. The copy
// of a broadcast or strided view can be far larger than the view: NumPy's
// ascontiguousarray raises MemoryError (or whatever it fails with) when it
// cannot be made.
inline py::array contiguous(const py::array &array) {
    if (array.flags() & py::array::c_style)
        return array;
    return py::module_::import("numpy").attr("ascontiguousarray")(array);
}

// Frames and channels of an array shaped (frames,) or (frames, channels).
struct Layout {
    size_t frames = 0;
    size_t channels = 0;
    bool two_dimensional = false;
};

inline Layout layout_of(const py::array &array, const char *what) {
    if (array.ndim() == 1)
        return {static_cast<size_t>(array.shape(0)), 1, false};
    if (array.ndim() == 2)
        return {static_cast<size_t>(array.shape(0)), static_cast<size_t>(array.shape(1)), true};
    throw std::invalid_argument(std::string(what) + " must be shaped (frames,) or (frames, " +
                                "channels), not " + std::to_string(array.ndim()) +
                                "-dimensional");
}

// (frames,), or (frames, channels) when two_d.
inline std::vector<py::ssize_t> shape_of(size_t frames, size_t channels, bool two_d) {
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(frames)};
    if (two_d)
        shape.push_back(static_cast<py::ssize_t>(channels));
    return shape;
}

// A new array that owns the samples, shaped like the layout says.
template <typename T> py::array to_array(std::vector<T> &&samples, size_t channels, bool two_d) {
    auto *owned = new std::vector<T>(std::move(samples));
    py::capsule owner(owned, [](void *p) { delete static_cast<std::vector<T> *>(p); });
    return py::array_t<T>(shape_of(owned->size() / channels, channels, two_d), owned->data(),
                          owner);
}

} // namespace binding
