// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Python arguments as the module takes them: samples as anything NumPy
// turns into an array, counts and rates as whole numbers of any numeric
// type. Refusals are one-line TypeErrors and ValueErrors that name the
// argument and never print the data.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace binding {

namespace py = pybind11;

// value as numpy.asarray gives it: an array stays as it is, a list or any
// other array-like is converted as NumPy converts it (a list of Python ints
// becomes int64, which the dtype check then refuses by name).
inline py::array as_array(const py::handle &value) {
    if (py::isinstance<py::array>(value))
        return py::reinterpret_borrow<py::array>(value);
    return py::reinterpret_borrow<py::array>(py::module_::import("numpy").attr("asarray")(value));
}

// value as a whole number: an int, a NumPy integer or anything else with
// __index__, or a number of another type whose value is whole (44100.0,
// numpy.float32(48000), Decimal("8000")). Values beyond int64 saturate, for
// the caller's range check to refuse.
inline int64_t whole_number(const py::handle &value, const std::string &what) {
    PyObject *object = value.ptr();
    const std::string refusal = what + " must be a whole number, not ";
    if (PyBool_Check(object))
        throw py::type_error(refusal + "a bool");
    if (PyIndex_Check(object)) {
        if (PyObject *index = PyNumber_Index(object)) {
            int overflow = 0;
            const long long whole = PyLong_AsLongLongAndOverflow(index, &overflow);
            Py_DECREF(index);
            return overflow > 0 ? INT64_MAX : overflow < 0 ? INT64_MIN : whole;
        }
        PyErr_Clear(); // an array, say: refused below by its type
    }
    if (py::isinstance(value, py::module_::import("numbers").attr("Number"))) {
        if (PyObject *number = PyNumber_Float(object)) {
            const double x = PyFloat_AsDouble(number);
            Py_DECREF(number);
            if (!std::isfinite(x) || x != std::floor(x)) {
                char text[32];
                std::snprintf(text, sizeof text, "%.17g", x);
                throw py::value_error(refusal + text);
            }
            return x >= 9.2e18 ? INT64_MAX : x <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(x);
        }
        PyErr_Clear(); // complex
    }
    throw py::type_error(refusal + Py_TYPE(object)->tp_name);
}

} // namespace binding
