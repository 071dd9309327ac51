# Creates an empty, owner-only key file at KEY_FILE unless one exists already.
if(NOT DEFINED KEY_FILE)
    message(FATAL_ERROR "KEY_FILE is not set")
endif()
if(EXISTS "${KEY_FILE}" OR IS_SYMLINK "${KEY_FILE}")
    return()
endif()
file(TOUCH "${KEY_FILE}")
file(CHMOD "${KEY_FILE}" PERMISSIONS OWNER_READ OWNER_WRITE)
