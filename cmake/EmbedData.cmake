# kav_embed_file(<target> <file> <symbol>): compiles <file> into <target> as
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
function(kav_embed_file target file symbol)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedDataScript.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedDataScript.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# kav_embed_folder(<target> <folder> <pattern> <symbol>): compiles every file of
# <folder> matching <pattern> into <target>, with the table
#   extern const kav::EmbeddedFile <symbol>[]; extern const std::size_t <symbol>_count;
# (runtime/embedded_files.h). A file added to the folder is found at the next build.
function(kav_embed_folder target folder pattern symbol)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/${pattern})
  list(SORT files)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
  string(REPLACE ";" "|" joined "${files}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} "-DFILES=${joined}" -DOUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFolderScript.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/EmbedFolderScript.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
