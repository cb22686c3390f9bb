# kt_simbench: socat and the simulated sensor, started and stopped for the end-to-end tests and the
# bench alike (Qt Core only), and the network peers in front of them (socat as a serial device
# server, the pymodbus gateway). Included by both; the first one defines it.
if(NOT TARGET kt_simbench)
    qt_add_library(kt_simbench STATIC
        ${CMAKE_CURRENT_LIST_DIR}/simbench.h ${CMAKE_CURRENT_LIST_DIR}/simbench.cpp
        ${CMAKE_CURRENT_LIST_DIR}/networkbench.h ${CMAKE_CURRENT_LIST_DIR}/networkbench.cpp)
    target_include_directories(kt_simbench PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(kt_simbench PUBLIC Qt6::Core Qt6::Network)
    target_compile_definitions(kt_simbench PRIVATE
        KT_MODBUS_GATEWAY_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/modbus-gateway.py")
endif()
