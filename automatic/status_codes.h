// The numbers the automatic reads and writes: the studio's rehearse/transmit
// status and the status codes of its error-flag output.
#ifndef DECKCUE_AUTOMATIC_STATUS_CODES_H
#define DECKCUE_AUTOMATIC_STATUS_CODES_H

// The studio-status slot's values; -1 stands for none handled yet.
enum StudioStatus : int {
    studioNone = -1,
    studioOff = 0,
    studioRehearse = 1,
    studioTransmit = 2,
    studioTransmitNewClip = 3,  // still on air; a change from 2 starts a new clip
};

inline bool studioOnAir(int status) { return status == studioTransmit || status == studioTransmitNewClip; }

// Written to the error-flag slot, with the message beside it.
enum StatusCode : int {
    statusOk = 0,                  // recording, comms back, a cleared failure
    statusCommsFailure = 1,
    statusNoInputVideo = 2,
    statusNoRecordMedia = 3,
    statusRecordFailed = 4,        // reason unknown, input video detected
    statusTransportSilent = 5,
    statusInfodriverInternal = 6,
    statusLowRecordTime = 7,
    statusStoppedOnAir = 8,        // the recording stopped on air unasked
};

#endif
