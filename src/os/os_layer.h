// The Windows services whose rare failures the module must survive, reached through one
// table of function pointers so that tests can replace any of them to inject a fault.
#pragma once
#include <windows.h>

struct OsLayer {
    LPVOID (WINAPI *virtual_alloc)(LPVOID, SIZE_T, DWORD, DWORD);
    BOOL (WINAPI *virtual_free)(LPVOID, SIZE_T, DWORD);
    BOOL (WINAPI *virtual_protect)(LPVOID, SIZE_T, DWORD, PDWORD);
    SIZE_T (WINAPI *virtual_query)(LPCVOID, PMEMORY_BASIC_INFORMATION, SIZE_T);
    BOOL (WINAPI *flush_instruction_cache)(HANDLE, LPCVOID, SIZE_T);
    BOOL (WINAPI *get_module_handle_ex)(DWORD, LPCSTR, HMODULE *);
    BOOL (WINAPI *bit_blt)(HDC, int, int, int, int, HDC, int, int, DWORD);
    BOOL (WINAPI *gdi_flush)(void);
    HGLOBAL (WINAPI *global_alloc)(UINT, SIZE_T);
    HGLOBAL (WINAPI *global_free)(HGLOBAL);
    LPVOID (WINAPI *global_lock)(HGLOBAL);
    BOOL (WINAPI *global_unlock)(HGLOBAL);
    SIZE_T (WINAPI *global_size)(HGLOBAL);
    HMODULE (WINAPI *get_module_handle)(LPCSTR);
    HBITMAP (WINAPI *create_dib_section)(HDC, const BITMAPINFO *, UINT, void **, HANDLE, DWORD);
    // ntdll's LdrRegisterDllNotification: the callback runs whenever a module is loaded or
    // unloaded. Negative NTSTATUS when the loader offers no notifications.
    LONG (NTAPI *register_dll_notification)(ULONG, void (NTAPI *)(ULONG, const void *, void *),
                                            void *, void **);
    // The full file name of a module (null: the executable), which may be cut short.
    DWORD (WINAPI *get_module_file_name)(HMODULE, LPWSTR, DWORD);
    // The file writer: its thread, the wait for that thread's end, and each write.
    HANDLE (WINAPI *create_thread)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID,
                                   DWORD, LPDWORD);
    DWORD (WINAPI *wait_for_single_object)(HANDLE, DWORD);
    BOOL (WINAPI *write_file)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
};

extern OsLayer os;

// Puts the real services back (tests call it after injecting faults).
void os_reset();
