# Brotli (libbrotli-dev) as the targets quarvelin::brotlienc and quarvelin::brotlidec.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUARVELIN_BROTLIENC REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc)
pkg_check_modules(QUARVELIN_BROTLIDEC REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)
add_library(quarvelin::brotlienc ALIAS PkgConfig::QUARVELIN_BROTLIENC)
add_library(quarvelin::brotlidec ALIAS PkgConfig::QUARVELIN_BROTLIDEC)
