// A test module without the export its command names: the host must refuse it.

extern "C" __attribute__((visibility("default"))) int ProbeOther() {
    return 0;
}
