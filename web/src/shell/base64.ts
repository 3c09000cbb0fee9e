// Bytes travel to the shell as base64 text inside the JSON argument object.
export function toBase64(bytes: Uint8Array): string {
  let binary = "";
  // Spreading a whole large array into fromCharCode overflows the call stack.
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return btoa(binary);
}
