// spdlog's implementation, compiled once for the whole build instead of in
// every file that logs (SPDLOG_COMPILED_LIB): the same code as spdlog used
// header-only, with fmt still header-only. It goes into the library with
// hidden symbols like the rest, so the shared library keeps a logger registry
// of its own.
#ifndef SPDLOG_COMPILED_LIB
#    error SPDLOG_COMPILED_LIB must be defined for every file that includes spdlog
#endif

#include <spdlog/common-inl.h>
#include <spdlog/details/backtracer-inl.h>
#include <spdlog/details/log_msg-inl.h>
#include <spdlog/details/log_msg_buffer-inl.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/details/os-inl.h>
#include <spdlog/details/periodic_worker-inl.h>
#include <spdlog/details/registry-inl.h>
#include <spdlog/logger-inl.h>
#include <spdlog/pattern_formatter-inl.h>
#ifdef _WIN32
#    include <spdlog/sinks/wincolor_sink-inl.h>
#else
#    include <spdlog/sinks/ansicolor_sink-inl.h>
#endif
#include <spdlog/sinks/base_sink-inl.h>
#include <spdlog/sinks/sink-inl.h>
#include <spdlog/spdlog-inl.h>

#include <mutex>

// The sink bases that the library's and the tests' own sinks derive from, and
// the console sinks of spdlog's default logger.
template class spdlog::sinks::base_sink<std::mutex>;
template class spdlog::sinks::base_sink<spdlog::details::null_mutex>;
#ifdef _WIN32
template class spdlog::sinks::wincolor_sink<spdlog::details::console_mutex>;
template class spdlog::sinks::wincolor_stdout_sink<spdlog::details::console_mutex>;
template class spdlog::sinks::wincolor_stderr_sink<spdlog::details::console_mutex>;
#else
template class spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>;
template class spdlog::sinks::ansicolor_stdout_sink<spdlog::details::console_mutex>;
template class spdlog::sinks::ansicolor_stderr_sink<spdlog::details::console_mutex>;
#endif
