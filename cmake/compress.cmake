# cmake -DGZIP=gzip -DINPUT=FILE -DOUTPUT=FILE.gz -P compress.cmake: compresses a file the way
# Debian compresses documentation, with the best compression and no name or time stamp in the
# header, so that the same file always gives the same bytes.
execute_process(COMMAND "${GZIP}" -9 -n --stdout "${INPUT}" OUTPUT_FILE "${OUTPUT}"
                COMMAND_ERROR_IS_FATAL ANY)
