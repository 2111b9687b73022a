# Run by cpack between installing the files into its staging folder and packing them: folders and
# programs 0755, other files 0644, as Debian wants them whatever the umask of whoever packs.
execute_process(COMMAND chmod -R u+rwX,go=rX "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
                COMMAND_ERROR_IS_FATAL ANY)
