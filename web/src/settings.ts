// Build settings: the service base address and the address of the service's
// web application. Development builds talk to the stand-in service.
const DEVELOPMENT_ADDRESS = 'http://localhost:3000';

function without_trailing_slash(address: string): string {
  return address.replace(/\/+$/, '');
}

export const API_BASE: string = without_trailing_slash(
  import.meta.env.VITE_API_BASE || DEVELOPMENT_ADDRESS,
);

export const WEB_APP_URL: string = without_trailing_slash(
  import.meta.env.VITE_WEB_APP_URL || DEVELOPMENT_ADDRESS,
);
