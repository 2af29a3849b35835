# The application shell: headless parts, and the real window under X.
qm_add_test(test_core_app SOURCES test_app.cpp LIBS qm_app)
qm_add_test(test_core_app_display SOURCES test_app_display.cpp LIBS qm_app LABELS display xinput)
