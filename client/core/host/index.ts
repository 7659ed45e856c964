export { hostBridge, HostCommandError, type HostBridge, type HostChannel, type HostEventHandler, type HostEventMessage } from "./bridge";
export * from "./commands";
export * from "./types";
export { HOST_TEXTS } from "./texts";
export { uploadToPresignedPost, uploadStatusText } from "./upload";
export * from "./window";
